// The system's own picture decoder, for thumbnails: Windows' imaging component (WIC). Other
// systems have none here. A maker belongs to the one thread that opened it, and reads one picture
// at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

const int THUMBNAIL_EDGE_MOST = 288;  // pixels of a thumbnail's longer side, at most
// A picture is not decoded past these: its frame's pixels, read before anything is decoded, and
// the memory its decoded frame would take.
const int64_t THUMBNAIL_PIXEL_LIMIT = 100000000;
const int64_t THUMBNAIL_DECODE_LIMIT = (int64_t)512 << 20;
const size_t THUMBNAIL_JPEG_LIMIT = 96 << 10;  // a thumbnail's JPEG is never larger
const int THUMBNAIL_EXTENSIONS_SIZE = 2048;    // the decoders' extensions, as the system lists them

// Whether this system has a maker at all.
bool thumbnail_maker_exists();
// Opens the maker for the calling thread (COM and the imaging factory on Windows), and lowers
// the thread's priority below the server's. Null when it cannot; thumbnail_maker_close releases
// it on the same thread.
void* thumbnail_maker_open();
// Whether one of the system's decoders takes files with this extension ("heic", no dot, any case).
bool thumbnail_maker_reads(void* maker, const char* extension);
// The thumbnail of the picture at `utf8_path`: its first frame, turned upright as its EXIF
// orientation says, scaled down to `edge` pixels (1 to THUMBNAIL_EDGE_MOST) on its longer side
// (never up), as a JPEG
// in heap memory (*jpeg, *length; the caller frees it). 0 on success; -1 for a file that cannot
// be read or decoded, a frame past THUMBNAIL_PIXEL_LIMIT or THUMBNAIL_DECODE_LIMIT (refused
// before it is decoded), or a JPEG past THUMBNAIL_JPEG_LIMIT.
int thumbnail_make(void* maker, const char* utf8_path, int edge, unsigned char** jpeg, size_t* length);
void thumbnail_maker_close(void* maker);
