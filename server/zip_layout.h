// Where every byte of a stored (uncompressed) ZIP archive lies, from its members' names and
// sizes alone, and the bytes of each piece that is not a member's data. The same list and sizes
// always give the same layout, so a resumed range is the same bytes as the first answer's.
// Members carry data descriptors (general purpose bit 3: the CRC follows the data) and UTF-8 names
// (bit 11); ZIP64 fields appear where a size or an offset reaches 0xFFFFFFFF. Pure: any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/transfers.h"

const int ZIP_MAX_ENTRIES = MAX_FILES;
// A member's name: a Windows base name is at most 765 bytes of UTF-8; " (32)" may be added.
const int ZIP_NAME_SIZE = 800;
// The longest piece that is not data (a central directory entry with a name of ZIP_NAME_SIZE - 1
// bytes and every extra field), and the end records.
const int ZIP_PIECE_SIZE = 1024;
const int64_t ZIP_32_LIMIT = 0xFFFFFFFF;  // a 32-bit field at or past this moves to ZIP64

// One member as the layout and its pieces are made from: name (name_len bytes, no NUL needed),
// data size, modification time (Unix seconds) and its MS-DOS form (local time, 2 s steps).
struct ZipEntry {
  const char* name;
  size_t name_len;
  int64_t size;
  int64_t mtime;
  uint16_t dos_time;
  uint16_t dos_date;
};

struct ZipEntryPlace {
  int64_t header_at;  // local file header
  int64_t data_at;
  int64_t descriptor_at;
  int64_t central_at;  // its central directory entry
  int header_len;
  int descriptor_len;
  int central_len;
  bool zip64;  // its sizes are 64-bit: a ZIP64 field in its local header, a 24-byte descriptor
};

struct ZipLayout {
  int count;
  ZipEntryPlace at[ZIP_MAX_ENTRIES];
  int64_t central_at;  // the central directory
  int64_t central_size;
  int64_t end_at;  // the ZIP64 end record and locator when zip64_end, then the end record
  int end_len;
  bool zip64_end;
  int64_t total;  // the archive's length
};

enum ZipPieceKind { ZIP_HEADER, ZIP_DATA, ZIP_DESCRIPTOR, ZIP_CENTRAL, ZIP_END };

// A stretch of the archive: one member's header, data, descriptor or central entry, or the end.
struct ZipPiece {
  ZipPieceKind kind;
  int entry;  // -1 for ZIP_END
  int64_t at;
  int64_t length;
};

// Lays out `count` members (at most ZIP_MAX_ENTRIES, names shorter than ZIP_NAME_SIZE, sizes not
// negative) in their order. 0, or -1 when the list breaks one of those bounds.
int zip_plan(const ZipEntry* entries, int count, ZipLayout* layout);
// The piece that holds archive offset `offset` (0 <= offset < total).
ZipPiece zip_piece_at(const ZipLayout* layout, int64_t offset);
// Whether the piece's bytes carry member CRCs: a descriptor its own, a central entry its own.
bool zip_piece_needs_crc(ZipPiece piece);
// The bytes of a piece that is not data into `out` (ZIP_PIECE_SIZE bytes), with crcs[i] the CRC
// of member i's data (read only for the piece's own member). Its length, or -1 for ZIP_DATA.
int zip_piece_bytes(const ZipLayout* layout, const ZipEntry* entries, const uint32_t* crcs, ZipPiece piece,
                    unsigned char* out);

// The MS-DOS date and time of a local time (years 1980 to 2107; earlier and later are clamped).
void zip_dos_stamp(int year, int month, int day, int hour, int minute, int second, uint16_t* dos_time,
                   uint16_t* dos_date);

// Makes names[0, count) (each NUL-terminated in ZIP_NAME_SIZE bytes) distinct, ignoring case as
// Windows does (server/file_twins.h): a later name equal to an earlier one becomes "name (2).ext", "name (3).ext",
// and so on, the first free; a stem too long for the suffix loses its end at a whole character.
void zip_unique_names(char (*names)[ZIP_NAME_SIZE], int count);
