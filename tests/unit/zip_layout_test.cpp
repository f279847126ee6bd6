// The archive's layout and pieces without files: big sizes are only numbers here.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "server/crc32.h"
#include "server/zip_layout.h"

namespace {
// Has 64 bits so that products such as 5 * GiB do not overflow an int.
const int64_t GiB = 1024LL * 1024 * 1024;

// Puts the bytes together one by one, so neither alignment nor the host's byte order matters: 50
// 4B 03 04 reads as 0x04034b50. The top byte is cast first because shifting 0x80 or more by 24
// would not fit an int.
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t le64(const unsigned char* p) { return le32(p) | (uint64_t)le32(p + 4) << 32; }

// Each entry points into the strings of names, so names is filled first and must not change while
// the entries are in use.
struct Members {
  std::vector<std::string> names;
  std::vector<ZipEntry> entries;
  Members(const std::vector<std::string>& n, const std::vector<int64_t>& sizes) : names(n) {
    for (size_t i = 0; i < names.size(); i++)
      entries.push_back({names[i].c_str(), names[i].size(), sizes[i], 1700000000, 0x6BA0, 0x58AF});
  }
};
}  // namespace

TEST(Crc32, KnownValuesAndEveryLengthAgreeWithTheTable) {
  // The published check value of the common CRC-32, followed by the empty input, which leaves the
  // running value as it was.
  EXPECT_EQ(crc32_update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_update(0, "", 0), 0u);
  std::string zeros(1 << 20, '\0');
  EXPECT_EQ(crc32_update(0, zeros.data(), zeros.size()), 0xA738EA1Cu);
  std::string bytes(5000, '\0');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 131 + i / 7);
  // Steps through every length below 300, then by 97. The length passed is n less start, or 0 when
  // start is larger: n 100 and start 13 give 87 bytes. Reads thus stay inside the buffer while
  // beginning at different alignments, and the running value 7 shows that an earlier CRC is
  // carried on.
  for (size_t n = 0; n < bytes.size(); n += n < 300 ? 1 : 97)
    for (size_t start : {0, 1, 13})
      ASSERT_EQ(crc32_update(7, bytes.data() + start, n - (n >= start ? start : n)),
                crc32_update_by_table(7, bytes.data() + start, n - (n >= start ? start : n)))
          << n << " from " << start;
}

TEST(Crc32, CombineJoinsTwoParts) {
  std::string bytes(70000, 'x');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i ^ (i >> 9));
  const uint32_t whole = crc32_update(0, bytes.data(), bytes.size());
  // The cuts at 0 and at the full size leave one part empty, and joining must then return the
  // other part's CRC unchanged.
  for (size_t cut : {(size_t)0, (size_t)1, (size_t)64, (size_t)4097, bytes.size() - 1, bytes.size()}) {
    uint32_t a = crc32_update(0, bytes.data(), cut), b = crc32_update(0, bytes.data() + cut, bytes.size() - cut);
    // Both parts were computed from 0, and joining them needs only the length of the second, not
    // its bytes.
    EXPECT_EQ(crc32_combine(a, b, (int64_t)(bytes.size() - cut)), whole) << cut;
  }
}

TEST(ZipLayout, OffsetsAndZip64Thresholds) {
  // Sizes and offsets move to 64 bits independently. One byte under the limit keeps 32-bit sizes,
  // but 45 bytes of header and 16 of descriptor push the central directory past it, so zip64_end
  // is set. After a 5 GiB member, small members need only their offset widened: 4 + 8 bytes of
  // central extra.
  struct Case {
    const char* what;
    std::vector<int64_t> sizes;
    std::vector<bool> zip64;         // each member's 64-bit sizes
    std::vector<int> central_extra;  // bytes of each central entry past its name, the timestamp's 9 included
    bool zip64_end;
  } cases[] = {
      {"small", {5, 0, 100}, {false, false, false}, {9, 9, 9}, false},
      {"all under", {ZIP_32_LIMIT - 200}, {false}, {9}, false},
      {"size just under, central past", {ZIP_32_LIMIT - 1}, {false}, {9}, true},
      {"at the limit", {ZIP_32_LIMIT}, {true}, {4 + 16 + 9}, true},
      {"offset past 4 GiB", {5 * GiB, 3, 4}, {true, false, false}, {4 + 16 + 9, 4 + 8 + 9, 4 + 8 + 9}, true},
      {"central past 4 GiB", {3 * GiB, 2 * GiB - 100}, {false, false}, {9, 9}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    // Each name is six bytes long, which is the 6 in the header and central lengths below.
    for (size_t i = 0; i < c.sizes.size(); i++) names.push_back("f" + std::to_string(i) + ".bin");
    Members m(names, c.sizes);
    ZipLayout layout;
    ASSERT_EQ(zip_plan(m.entries.data(), (int)m.entries.size(), &layout), 0) << c.what;
    // Recomputes the running offset from the expected lengths alone, so one wrong length also
    // shows up in the places after it.
    int64_t at = 0;
    for (size_t i = 0; i < c.sizes.size(); i++) {
      const ZipEntryPlace& p = layout.at[i];
      EXPECT_EQ(p.zip64, c.zip64[i]) << c.what << " " << i;
      EXPECT_EQ(p.header_at, at) << c.what;
      // 30 fixed bytes, the name, a ZIP64 field of 4 + 16 bytes if the member needs one, and the
      // 9-byte timestamp.
      EXPECT_EQ(p.header_len, 30 + 6 + (c.zip64[i] ? 20 : 0) + 9) << c.what;
      EXPECT_EQ(p.data_at, at + p.header_len) << c.what;
      EXPECT_EQ(p.descriptor_at, p.data_at + c.sizes[i]) << c.what;
      // Signature and CRC take 8 bytes; the two sizes add 4 each, or 8 each with ZIP64.
      EXPECT_EQ(p.descriptor_len, c.zip64[i] ? 24 : 16) << c.what;
      at = p.descriptor_at + p.descriptor_len;
    }
    EXPECT_EQ(layout.central_at, at) << c.what;
    for (size_t i = 0; i < c.sizes.size(); i++) {
      EXPECT_EQ(layout.at[i].central_at, at) << c.what;
      EXPECT_EQ(layout.at[i].central_len, 46 + 6 + c.central_extra[i]) << c.what << " " << i;
      at += layout.at[i].central_len;
    }
    EXPECT_EQ(layout.central_size, at - layout.central_at) << c.what;
    EXPECT_EQ(layout.zip64_end, c.zip64_end) << c.what;
    // The plain end record has 22 bytes. With ZIP64 a 56-byte record and a 20-byte locator come
    // before it, 98 together.
    EXPECT_EQ(layout.total, at + (c.zip64_end ? 98 : 22)) << c.what;
  }
}

TEST(ZipLayout, RefusesWhatItCannotHold) {
  // A name of ZIP_NAME_SIZE bytes would leave no room for a terminator in a buffer of that size.
  std::string long_name(ZIP_NAME_SIZE, 'a');
  ZipEntry e = {long_name.c_str(), long_name.size(), 1, 0, 0, 0};
  ZipLayout layout;
  EXPECT_EQ(zip_plan(&e, 1, &layout), -1);
  e = {"a", 1, -1, 0, 0, 0};
  EXPECT_EQ(zip_plan(&e, 1, &layout), -1);
  EXPECT_EQ(zip_plan(&e, ZIP_MAX_ENTRIES + 1, &layout), -1);
}

// Every offset belongs to one piece, the pieces follow each other without gap, and each piece's
// bytes are as long as the layout says and begin with their signature.
TEST(ZipLayout, PiecesCoverTheArchiveInOrder) {
  Members m({"a.txt", "b\xC3\xB1.jpg", "empty", "big.iso"}, {10, 3, 0, 5 * GiB});
  ZipLayout layout;
  ASSERT_EQ(zip_plan(m.entries.data(), 4, &layout), 0);
  const uint32_t crcs[] = {1, 2, 0, 4};
  unsigned char bytes[ZIP_PIECE_SIZE];
  // Indexed by the piece's kind. The 0 stands at the place of ZIP_DATA, which is skipped below
  // because its bytes are the member's own content.
  const uint32_t signatures[] = {0x04034b50, 0, 0x08074b50, 0x02014b50, 0x06064b50};
  int64_t at = 0;
  int pieces = 0;
  while (at < layout.total) {
    ZipPiece piece = zip_piece_at(&layout, at);
    ASSERT_EQ(piece.at, at);
    // A piece of length 0 would keep the loop at the same offset forever.
    ASSERT_GT(piece.length, 0);
    // Asking for the last byte of a piece must give the same piece; together with the check of its
    // start, this shows that lookups agree at both ends.
    ZipPiece last = zip_piece_at(&layout, at + piece.length - 1);
    EXPECT_EQ(last.kind, piece.kind);
    EXPECT_EQ(last.at, piece.at);
    if (piece.kind != ZIP_DATA) {
      ASSERT_EQ(zip_piece_bytes(&layout, m.entries.data(), crcs, piece, bytes), piece.length);
      EXPECT_EQ(le32(bytes), signatures[piece.kind]) << pieces;
    }
    at += piece.length;
    pieces++;
  }
  // Four members have a header, data and a descriptor each, less the missing data: 11. Four
  // central entries and one end piece make 16; the ZIP64 record, locator and end record count as
  // one piece.
  EXPECT_EQ(pieces, 3 * 4 - 1 + 4 + 1);  // the empty member has no data piece
}

TEST(ZipLayout, FieldsOfAMemberPast4GiB) {
  Members m({"big.bin", "small.txt"}, {5 * GiB, 7});
  ZipLayout layout;
  ASSERT_EQ(zip_plan(m.entries.data(), 2, &layout), 0);
  const uint32_t crcs[] = {0xAABBCCDD, 0x11223344};
  unsigned char b[ZIP_PIECE_SIZE];

  zip_piece_bytes(&layout, m.entries.data(), crcs, zip_piece_at(&layout, 0), b);
  EXPECT_EQ(b[6] | b[7] << 8, 0x0808);  // data descriptor, UTF-8 names
  EXPECT_EQ(b[8] | b[9] << 8, 0);       // stored
  EXPECT_EQ(le32(b + 14), 0u);          // the CRC comes after the data
  // All ones in a 32-bit size field tell a reader to take the size from the ZIP64 extra field.
  EXPECT_EQ(le32(b + 22), 0xFFFFFFFFu);
  EXPECT_EQ(b[30 + 7] | b[31 + 7] << 8, 1);  // the ZIP64 field comes first among the extras

  zip_piece_bytes(&layout, m.entries.data(), crcs, zip_piece_at(&layout, layout.at[0].descriptor_at), b);
  // After the signature come the CRC at 4 and the two sizes at 8 and 16, eight bytes each because
  // this member is ZIP64.
  EXPECT_EQ(le32(b + 4), 0xAABBCCDDu);
  EXPECT_EQ(le64(b + 8), (uint64_t)(5 * GiB));
  EXPECT_EQ(le64(b + 16), (uint64_t)(5 * GiB));

  // The second member's header lies past 4 GiB: its central entry keeps the offset in ZIP64.
  zip_piece_bytes(&layout, m.entries.data(), crcs, zip_piece_at(&layout, layout.at[1].central_at), b);
  EXPECT_EQ(le32(b + 16), 0x11223344u);
  // The size fits and stays in its 32-bit field; only the offset at 42 is replaced by all ones.
  EXPECT_EQ(le32(b + 20), 7u);
  EXPECT_EQ(le32(b + 42), 0xFFFFFFFFu);
  // Extras start after the 46 fixed bytes and the nine of "small.txt".
  const unsigned char* extra = b + 46 + 9;
  EXPECT_EQ(extra[0] | extra[1] << 8, 1);
  // The field carries eight bytes, the offset alone, so the timestamp field starts at 4 + 8 = 12.
  // Its time follows two bytes of id, two of length and one of flags, at 17.
  EXPECT_EQ(extra[2] | extra[3] << 8, 8);
  EXPECT_EQ(le64(extra + 4), (uint64_t)layout.at[1].header_at);
  EXPECT_EQ(extra[12] | extra[13] << 8, 0x5455);
  EXPECT_EQ(le32(extra + 17), 1700000000u);

  zip_piece_bytes(&layout, m.entries.data(), crcs, zip_piece_at(&layout, layout.end_at), b);
  EXPECT_EQ(le64(b + 48), (uint64_t)layout.central_at);
  // The locator follows the 56-byte ZIP64 record, and its offset field at 56 + 8 points back to
  // that record's start.
  EXPECT_EQ(le32(b + 56), 0x07064b50u);
  EXPECT_EQ(le64(b + 64), (uint64_t)layout.end_at);
  // 56 bytes of record and 20 of locator come before the plain end record. It still holds the
  // count of 2, but its offset of the central directory is all ones.
  const unsigned char* end = b + 76;
  EXPECT_EQ(le32(end), 0x06054b50u);
  EXPECT_EQ(end[10] | end[11] << 8, 2);
  EXPECT_EQ(le32(end + 16), 0xFFFFFFFFu);
}

TEST(ZipNames, SameNamesAreNumbered) {
  // Comparison ignores case while each name keeps its own spelling. A number already taken by any
  // name in the list is skipped, even by a later one: the second a.jpg becomes (3) because a
  // (2).jpg follows. The number goes before the last extension, and a leading dot does not start
  // one.
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"foto.jpg", "FOTO.JPG", "foto.jpg"}, {"foto.jpg", "FOTO (2).JPG", "foto (3).jpg"}},
      {{"a.jpg", "a.jpg", "a (2).jpg"}, {"a.jpg", "a (3).jpg", "a (2).jpg"}},
      {{".bashrc", ".bashrc", "notes", "notes"}, {".bashrc", ".bashrc (2)", "notes", "notes (2)"}},
      {{"a.tar.gz", "a.tar.gz"}, {"a.tar.gz", "a.tar (2).gz"}},
      // Windows folds the case of letters beyond ASCII too: "NIÑO.txt" would overwrite "niño.txt".
      {{"ni\xC3\xB1o.txt", "NI\xC3\xB1O.txt"}, {"ni\xC3\xB1o.txt", "NI\xC3\xB1O (2).txt"}},
      {{"ni\xC3\xB1o.txt", "NI\xC3\x91O.txt"}, {"ni\xC3\xB1o.txt", "NI\xC3\x91O (2).txt"}},
      {{"\xCE\xB1.txt", "\xCE\x91.TXT", "\xD0\xB4.txt", "\xD0\x94.txt"},
       {"\xCE\xB1.txt", "\xCE\x91 (2).TXT", "\xD0\xB4.txt", "\xD0\x94 (2).txt"}},
  };
  for (const Case& c : cases) {
    // Names are rewritten in place, so every row needs the full ZIP_NAME_SIZE for what the number
    // adds.
    char names[8][ZIP_NAME_SIZE];
    for (size_t i = 0; i < c.in.size(); i++) snprintf(names[i], ZIP_NAME_SIZE, "%s", c.in[i].c_str());
    zip_unique_names(names, (int)c.in.size());
    for (size_t i = 0; i < c.in.size(); i++) EXPECT_EQ(names[i], c.out[i]) << c.in[0] << " " << i;
  }
}

TEST(ZipNames, ALongStemIsCutAtAWholeCharacter) {
  std::string stem;
  while (stem.size() < ZIP_NAME_SIZE - 10) stem += "\xC3\xB1";    // two bytes a character
  std::string name = stem.substr(0, ZIP_NAME_SIZE - 6) + ".jpg";  // 797 bytes with its extension
  char names[2][ZIP_NAME_SIZE];
  for (auto& n : names) snprintf(n, ZIP_NAME_SIZE, "%s", name.c_str());
  zip_unique_names(names, 2);
  std::string second = names[1];
  EXPECT_LT(second.size(), (size_t)ZIP_NAME_SIZE);
  // Without this, size() - 8 could wrap around below zero and substr would throw.
  ASSERT_GE(second.size(), 8u);
  EXPECT_EQ(second.substr(second.size() - 8), " (2).jpg");
  // The last eight bytes are " (2)" and ".jpg". All before them is stem, made of two-byte
  // characters only, so an odd length would mean half a character.
  EXPECT_EQ((second.size() - 8) % 2, 0u) << "the stem keeps whole two-byte characters";
}

TEST(ZipDosStamp, FieldsAndClampedYears) {
  // Time packs hour, minute and half the seconds, so 59 becomes 29 and the odd second is lost:
  // 13:45:59 gives 28093. The date counts years from 1980 in seven bits, so 2024-06-15 gives 44 <<
  // 9 | 6 << 5 | 15 = 22735. Outside 1980 to 2107 the whole stamp is clamped, not just the year:
  // 1970 becomes the first midnight of 1980, and 2200 the last two seconds of 2107.
  struct Case {
    int year, month, day, hour, minute, second;
    uint16_t time, date;
  } cases[] = {
      {2024, 6, 15, 13, 45, 59, (13 << 11) | (45 << 5) | 29, ((2024 - 1980) << 9) | (6 << 5) | 15},
      {1980, 1, 1, 0, 0, 0, 0, (1 << 5) | 1},
      {1970, 5, 5, 5, 5, 5, 0, (1 << 5) | 1},
      {2200, 1, 1, 0, 0, 0, (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
  };
  for (const Case& c : cases) {
    uint16_t t = 0, d = 0;
    zip_dos_stamp(c.year, c.month, c.day, c.hour, c.minute, c.second, &t, &d);
    EXPECT_EQ(t, c.time) << c.year;
    EXPECT_EQ(d, c.date) << c.year;
  }
}
