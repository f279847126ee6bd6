/*
 * Works out where each byte of an uncompressed ZIP archive lies before any file is read, then
 * produces its records piece by piece. zip_plan turns name lengths and sizes into offsets,
 * zip_piece_at finds the piece that covers an offset, and zip_piece_bytes writes that piece unless
 * it is file data, which the caller supplies. The lengths planned must equal what the put_
 * functions write, so a changed field needs a change in both. Names must be made unique before
 * planning, as a number added to one changes the offsets.
 */
#include "server/zip_layout.h"

#include <stdio.h>
#include <string.h>

#include "platform/utf16.h"
#include "server/file_twins.h"
#include "server/upload_name.h"

namespace {
// The fixed part of each record; the name and the extra fields come on top. Each extra field
// starts with 4 bytes of its own, the ID and the length, hence the "4 +" below.
const int LOCAL_HEADER_LEN = 30;
const int CENTRAL_HEADER_LEN = 46;
const int ZIP64_LOCAL_EXTRA_LEN = 4 + 16;  // both sizes
const int TIMESTAMP_EXTRA_LEN = 4 + 5;     // the flags and the modification time
const int DESCRIPTOR_LEN = 16, ZIP64_DESCRIPTOR_LEN = 24;
const int END_LEN = 22, ZIP64_END_LEN = 56, ZIP64_LOCATOR_LEN = 20;
// Bit 3: the CRC and sizes follow the data; bit 11: names are UTF-8.
const uint16_t FLAGS = 0x0808;
const uint16_t VERSION_PLAIN = 20, VERSION_ZIP64 = 45;
const uint32_t LOCAL_SIGNATURE = 0x04034b50, DESCRIPTOR_SIGNATURE = 0x08074b50, CENTRAL_SIGNATURE = 0x02014b50,
               ZIP64_END_SIGNATURE = 0x06064b50, ZIP64_LOCATOR_SIGNATURE = 0x07064b50, END_SIGNATURE = 0x06054b50;
const uint16_t ZIP64_EXTRA_ID = 0x0001, TIMESTAMP_EXTRA_ID = 0x5455;

// The limit itself counts as big, as a 32-bit field full of ones is the marker for "see the ZIP64
// field" and cannot stand for a plain value.
bool is_big(int64_t value) { return value >= ZIP_32_LIMIT; }

// The central entry's ZIP64 field: each of the sizes and the offset that does not fit 32 bits.
int central_zip64_fields(const ZipEntry* e, const ZipEntryPlace* place) {
  // The size counts twice, as compressed and uncompressed size. A 5 GiB file at offset 0 gives 2
  // fields, and a small file behind it gives 1, for its offset.
  return (is_big(e->size) ? 2 : 0) + (is_big(place->header_at) ? 1 : 0);
}

struct Writer {
  unsigned char* out;
  int len;
};

// ZIP numbers are little-endian: the signature 0x04034b50 goes out as 50 4b 03 04. The writer does
// not check for room, so the buffer must hold the whole piece.
void put16(Writer* w, uint32_t v) {
  w->out[w->len++] = (unsigned char)v;
  w->out[w->len++] = (unsigned char)(v >> 8);
}
void put32(Writer* w, uint32_t v) {
  put16(w, v & 0xFFFF);
  put16(w, v >> 16);
}
void put64(Writer* w, uint64_t v) {
  put32(w, (uint32_t)v);
  put32(w, (uint32_t)(v >> 32));
}
void put_bytes(Writer* w, const char* bytes, size_t n) {
  memcpy(w->out + w->len, bytes, n);
  w->len += (int)n;
}
uint32_t field32(int64_t value) { return is_big(value) ? 0xFFFFFFFFu : (uint32_t)value; }

void put_timestamp(Writer* w, const ZipEntry* e) {
  // The field holds a signed 32-bit count of seconds since 1970, so times outside 0 to INT32_MAX
  // are clamped rather than wrapped.
  int64_t t = e->mtime < 0 ? 0 : e->mtime > INT32_MAX ? INT32_MAX : e->mtime;
  put16(w, TIMESTAMP_EXTRA_ID);
  put16(w, 5);
  w->out[w->len++] = 1;  // the modification time alone
  put32(w, (uint32_t)t);
}

void put_local_header(Writer* w, const ZipEntry* e, const ZipEntryPlace* place) {
  put32(w, LOCAL_SIGNATURE);
  put16(w, place->zip64 ? VERSION_ZIP64 : VERSION_PLAIN);
  put16(w, FLAGS);
  put16(w, 0);  // stored
  put16(w, e->dos_time);
  put16(w, e->dos_date);
  put32(w, 0);  // the CRC and the sizes are in the descriptor
  // All ones send the reader to the ZIP64 field for the sizes.
  put32(w, place->zip64 ? 0xFFFFFFFFu : 0);
  put32(w, place->zip64 ? 0xFFFFFFFFu : 0);
  put16(w, (uint32_t)e->name_len);
  // The length of the extra fields, as what the planned header has left: 9 bytes for the timestamp
  // alone, 29 with the ZIP64 field.
  put16(w, (uint32_t)(place->header_len - LOCAL_HEADER_LEN - (int)e->name_len));
  put_bytes(w, e->name, e->name_len);
  if (place->zip64) {
    // Present so that a reader expects 64-bit sizes in the descriptor; the values follow it.
    put16(w, ZIP64_EXTRA_ID);
    put16(w, 16);
    put64(w, 0);
    put64(w, 0);
  }
  put_timestamp(w, e);
}

// The size stands twice, as compressed and uncompressed size, which are equal for stored data.
// Their width must follow the same `zip64` flag as the local header, since that tells a reader
// which form to expect.
void put_descriptor(Writer* w, const ZipEntry* e, const ZipEntryPlace* place, uint32_t crc) {
  put32(w, DESCRIPTOR_SIGNATURE);
  put32(w, crc);
  if (place->zip64) {
    put64(w, (uint64_t)e->size);
    put64(w, (uint64_t)e->size);
  } else {
    put32(w, (uint32_t)e->size);
    put32(w, (uint32_t)e->size);
  }
}

// ZIP64 is decided anew here: a small file that starts beyond the limit needs the field for its
// offset, though its local header has none.
void put_central(Writer* w, const ZipEntry* e, const ZipEntryPlace* place, uint32_t crc) {
  const int fields = central_zip64_fields(e, place);
  const bool zip64 = fields > 0;
  put32(w, CENTRAL_SIGNATURE);
  put16(w, zip64 ? VERSION_ZIP64 : VERSION_PLAIN);  // made by MS-DOS: attributes are DOS ones
  put16(w, zip64 ? VERSION_ZIP64 : VERSION_PLAIN);
  put16(w, FLAGS);
  put16(w, 0);
  put16(w, e->dos_time);
  put16(w, e->dos_date);
  put32(w, crc);
  put32(w, field32(e->size));
  put32(w, field32(e->size));
  put16(w, (uint32_t)e->name_len);
  put16(w, (uint32_t)(place->central_len - CENTRAL_HEADER_LEN - (int)e->name_len));
  put16(w, 0);  // comment
  put16(w, 0);  // disk
  put16(w, 0);  // internal attributes
  put32(w, 0);  // external attributes
  put32(w, field32(place->header_at));
  put_bytes(w, e->name, e->name_len);
  if (zip64) {
    put16(w, ZIP64_EXTRA_ID);
    put16(w, (uint32_t)(8 * fields));
    // The format fixes this order, sizes before offset, and a value is present only where its
    // 32-bit field above holds the marker.
    if (is_big(e->size)) {
      put64(w, (uint64_t)e->size);
      put64(w, (uint64_t)e->size);
    }
    if (is_big(place->header_at)) put64(w, (uint64_t)place->header_at);
  }
  put_timestamp(w, e);
}

void put_end(Writer* w, const ZipLayout* layout) {
  if (layout->zip64_end) {
    put32(w, ZIP64_END_SIGNATURE);
    // The record's own length leaves out the signature and this field, 12 bytes together, so 44 is
    // written.
    put64(w, ZIP64_END_LEN - 12);
    put16(w, VERSION_ZIP64);
    put16(w, VERSION_ZIP64);
    put32(w, 0);
    put32(w, 0);
    put64(w, (uint64_t)layout->count);
    put64(w, (uint64_t)layout->count);
    put64(w, (uint64_t)layout->central_size);
    put64(w, (uint64_t)layout->central_at);
    put32(w, ZIP64_LOCATOR_SIGNATURE);
    put32(w, 0);
    // The ZIP64 end record is the first thing in the end piece, so its offset is that of the
    // piece.
    put64(w, (uint64_t)layout->end_at);
    put32(w, 1);
  }
  put32(w, END_SIGNATURE);
  put16(w, 0);
  put16(w, 0);
  put16(w, (uint32_t)layout->count);
  put16(w, (uint32_t)layout->count);
  put32(w, field32(layout->central_size));
  put32(w, field32(layout->central_at));
  put16(w, 0);
}

bool taken(char (*names)[ZIP_NAME_SIZE], int count, const char* name) {
  for (int i = 0; i < count; i++)
    if (same_name_but_case(names[i], strlen(names[i]), name, strlen(name))) return true;
  return false;
}

// "stem (n).ext"; a name whose extension leaves no room for the number gets it at its end.
void numbered(const char* name, int n, char* out) {
  if (numbered_name(name, n, out, ZIP_NAME_SIZE)) return;
  // The 16 bytes set aside hold " (n)" and the final NUL for any positive int, which takes 10
  // digits at most.
  size_t kept = utf8_whole_prefix(name, strlen(name), ZIP_NAME_SIZE - 16);
  snprintf(out, ZIP_NAME_SIZE, "%.*s (%d)", (int)kept, name, n);
}
}  // namespace

// Two passes, because the central directory follows all the files and records their header
// offsets. One 10-byte file with a 5-byte name has its data at 44, its descriptor at 54, the
// directory at 70 (60 bytes long) and the end at 130, 152 bytes in all. On -1 the layout may be
// partly filled and must not be used.
int zip_plan(const ZipEntry* entries, int count, ZipLayout* layout) {
  if (count < 0 || count > ZIP_MAX_ENTRIES) return -1;
  layout->count = count;
  int64_t at = 0;
  for (int i = 0; i < count; i++) {
    const ZipEntry* e = &entries[i];
    if (e->name_len >= (size_t)ZIP_NAME_SIZE || e->size < 0) return -1;
    ZipEntryPlace* p = &layout->at[i];
    p->zip64 = is_big(e->size);
    p->header_at = at;
    p->header_len = LOCAL_HEADER_LEN + (int)e->name_len + (p->zip64 ? ZIP64_LOCAL_EXTRA_LEN : 0) + TIMESTAMP_EXTRA_LEN;
    p->data_at = at + p->header_len;
    p->descriptor_at = p->data_at + e->size;
    p->descriptor_len = p->zip64 ? ZIP64_DESCRIPTOR_LEN : DESCRIPTOR_LEN;
    at = p->descriptor_at + p->descriptor_len;
  }
  layout->central_at = at;
  for (int i = 0; i < count; i++) {
    ZipEntryPlace* p = &layout->at[i];
    const int fields = central_zip64_fields(&entries[i], p);
    p->central_at = at;
    p->central_len =
        CENTRAL_HEADER_LEN + (int)entries[i].name_len + (fields > 0 ? 4 + 8 * fields : 0) + TIMESTAMP_EXTRA_LEN;
    at += p->central_len;
  }
  layout->central_size = at - layout->central_at;
  layout->end_at = at;
  layout->zip64_end = is_big(layout->central_at) || is_big(layout->central_size);
  layout->end_len = END_LEN + (layout->zip64_end ? ZIP64_END_LEN + ZIP64_LOCATOR_LEN : 0);
  layout->total = at + layout->end_len;
  return 0;
}

// The offset must not be negative; one past the archive's end still gives the end piece, so the
// caller checks against `total`. The result is the whole piece, not the rest from `offset`: in the
// archive worked out at zip_plan, offset 50 gives the data piece at 44, and the caller skips 6
// bytes. An empty archive has end_at 0 and so never reaches the searches.
ZipPiece zip_piece_at(const ZipLayout* layout, int64_t offset) {
  if (offset >= layout->end_at) return {ZIP_END, -1, layout->end_at, layout->end_len};
  if (offset >= layout->central_at) {
    int i = layout->count - 1;
    while (i > 0 && layout->at[i].central_at > offset) i--;
    return {ZIP_CENTRAL, i, layout->at[i].central_at, layout->at[i].central_len};
  }
  int i = layout->count - 1;
  while (i > 0 && layout->at[i].header_at > offset) i--;
  const ZipEntryPlace* p = &layout->at[i];
  if (offset < p->data_at) return {ZIP_HEADER, i, p->header_at, p->header_len};
  // An empty file has data_at equal to descriptor_at, so it never yields a data piece of length 0.
  if (offset < p->descriptor_at) return {ZIP_DATA, i, p->data_at, p->descriptor_at - p->data_at};
  return {ZIP_DESCRIPTOR, i, p->descriptor_at, p->descriptor_len};
}

// For these pieces the file's CRC must be known before zip_piece_bytes is called, even when the
// offset asked for lies beyond the file's data.
bool zip_piece_needs_crc(ZipPiece piece) { return piece.kind == ZIP_DESCRIPTOR || piece.kind == ZIP_CENTRAL; }

int zip_piece_bytes(const ZipLayout* layout, const ZipEntry* entries, const uint32_t* crcs, ZipPiece piece,
                    unsigned char* out) {
  Writer w = {out, 0};
  // The end piece belongs to no entry and carries -1, which must not be used as an index.
  const ZipEntry* e = piece.entry >= 0 ? &entries[piece.entry] : nullptr;
  const ZipEntryPlace* place = piece.entry >= 0 ? &layout->at[piece.entry] : nullptr;
  switch (piece.kind) {
    case ZIP_HEADER: put_local_header(&w, e, place); break;
    case ZIP_DESCRIPTOR: put_descriptor(&w, e, place, crcs[piece.entry]); break;
    case ZIP_CENTRAL: put_central(&w, e, place, crcs[piece.entry]); break;
    case ZIP_END: put_end(&w, layout); break;
    case ZIP_DATA: return -1;
  }
  return w.len;
}

// The DOS date counts years from 1980 in 7 bits, and the time keeps seconds halved in 5 bits.
// 2024-05-17 13:45:31 becomes time 0x6DAF, which reads back as 13:45:30, and date 0x58B1. Years
// out of range go to the nearest stamp that fits.
void zip_dos_stamp(int year, int month, int day, int hour, int minute, int second, uint16_t* dos_time,
                   uint16_t* dos_date) {
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = minute = second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  *dos_time = (uint16_t)(hour << 11 | minute << 5 | second / 2);
  *dos_date = (uint16_t)((year - 1980) << 9 | month << 5 | day);
}

// The first of several equal names stays as it is, and later ones get a number. With "a.jpg",
// "A.JPG" and "a (2).jpg", the second becomes "A (3).JPG", because the third already holds number
// 2.
void zip_unique_names(char (*names)[ZIP_NAME_SIZE], int count) {
  for (int i = 1; i < count; i++) {
    if (!taken(names, i, names[i])) continue;
    char candidate[ZIP_NAME_SIZE];
    // Bounded: count - 1 other names leave one of the first `count` numbers from 2 free.
    for (int n = 2; n <= count + 1; n++) {
      numbered(names[i], n, candidate);
      // Names further down are checked too, so that a new number does not push a later entry out
      // of its own name.
      if (!taken(names, i, candidate) && !taken(names + i + 1, count - i - 1, candidate)) break;
    }
    memcpy(names[i], candidate, sizeof candidate);
  }
}
