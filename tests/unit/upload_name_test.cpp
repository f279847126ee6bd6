#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "server/upload_name.h"

namespace {
std::string stored(const std::string& encoded) {
  char out[UPLOAD_NAME_SIZE];
  memset(out, 'Z', sizeof out);
  if (!upload_name_from_path(encoded.data(), encoded.size(), out)) return "<400>";
  return out;
}
}  // namespace

TEST(UploadName, WhateverThePhoneSendsStaysAPlainNameInTheFolder) {
  struct Case {
    std::string encoded, name;
  } cases[] = {
      {"foto.jpg", "foto.jpg"},
      {"canci%C3%B3n%20%C3%B1.mp3", "canci\xC3\xB3n \xC3\xB1.mp3"},
      {"a+b.txt", "a+b.txt"},  // a path's "+" is a plus, not a blank
      {"..%5C..%5Cx", "x"},
      {"../x", "x"},
      {"%2e%2e%2fx", "x"},
      {"C:%5Cx", "x"},
      {"C:x", "C_x"},
      {"dir%2F", "file"},
      {"a%3Cb%3E%3A%22%7C%3F%2A.txt", "a_b______.txt"},
      {"tab%09bell%07del%7F.txt", "tabbelldel.txt"},
      {"nul%00byte.txt", "nulbyte.txt"},
      {"%00", "file"},
      {"", "file"},
      {"...", "file"},
      {"name. . .", "name"},
      {"report.pdf%20%20", "report.pdf"},
      {"bad%zz", "<400>"},
      {"bad%4", "<400>"},
      {"bad%", "<400>"},
      {"%FF.txt", "<400>"},
      {"%C3.txt", "<400>"},
      {"%C0%AF", "<400>"},        // an overlong "/"
      {"%E0%80%AF", "<400>"},     // the same in three bytes
      {"%F0%80%80%AF", "<400>"},  // and in four
      {"a%ED%A0%80.txt", "<400>"},
      {"%ED%BF%BF", "<400>"},     // surrogates
      {"%F4%90%80%80", "<400>"},  // past U+10FFFF
      {"%F5%80%80%80", "<400>"},
      {"%F4%8F%BF%BF.txt", "\xF4\x8F\xBF\xBF.txt"},  // U+10FFFF itself is a character
      {"%ED%A0%80%2Fok.txt", "ok.txt"},              // only the kept component is read
  };
  for (const Case& c : cases) EXPECT_EQ(stored(c.encoded), c.name) << c.encoded;
}

// Names Windows would open as a device (the write fails, or worse, goes to the device) get a
// leading "_", however the device is spelled.
TEST(UploadName, DeviceNamesAreRenamed) {
  struct Case {
    std::string encoded, name;
  } cases[] = {
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Com1.tar.gz", "_Com1.tar.gz"},
      {"lpt9", "_lpt9"},
      {"prn", "_prn"},
      {"Aux.c", "_Aux.c"},
      {"nul%2Fcon", "_con"},
      {"nul%20", "_nul"},
      {"COM0", "_COM0"},
      {"LPT0.txt", "_LPT0.txt"},
      {"COM%C2%B9", "_COM\xC2\xB9"},
      {"lpt%C2%B2.txt", "_lpt\xC2\xB2.txt"},
      {"LPT%C2%B3", "_LPT\xC2\xB3"},
      {"CONIN%24", "_CONIN$"},
      {"conout%24.log", "_conout$.log"},
      {"CLOCK%24", "_CLOCK$"},
      {"con%20.txt", "_con .txt"},  // blanks before the dot do not hide the device
      {"CON%20%20.tar.gz", "_CON  .tar.gz"},
      {"C%E2%80%8BON.txt", "_CON.txt"},  // nor does a hidden character
      // Names that only look alike.
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"CONIN", "CONIN"},
      {"CONIN%24%24", "CONIN$$"},
      {"COM10", "COM10"},
      {"COM%E2%81%B4", "COM\xE2\x81\xB4"},  // superscript four is no port
      {"COM%C2%B9%C2%B9", "COM\xC2\xB9\xC2\xB9"},
      {"CON%20x.txt", "CON x.txt"},
      {"x.con", "x.con"},
      {"%C2%B9COM",
       "\xC2\xB9"
       "COM"},
  };
  for (const Case& c : cases) EXPECT_EQ(stored(c.encoded), c.name) << c.encoded;
}

// Invisible characters that reorder or hide part of a name are removed, so that the stored name
// reads as it is: "photo<U+202E>gpj.exe" would show as "photoexe.jpg".
TEST(UploadName, HiddenFormatCharactersAreRemoved) {
  struct Case {
    std::string encoded, name;
  } cases[] = {
      {"photo%E2%80%AEgpj.exe", "photogpj.exe"},
      {"a%E2%80%8Bb%E2%80%8Fc", "abc"},  // U+200B, U+200F
      {"a%E2%80%AAb%E2%80%ACc", "abc"},  // U+202A, U+202C
      {"a%E2%81%A0b%E2%81%A4c", "abc"},  // U+2060, U+2064
      {"a%E2%81%A6b%E2%81%A9c", "abc"},  // U+2066, U+2069
      {"%EF%BB%BFbom.txt", "bom.txt"},   // U+FEFF
      {"a%D8%9Cb", "ab"},                // U+061C, the Arabic letter mark
      {"name%20%E2%80%8B", "name"},      // what was before it is trimmed as at the end
      {"%E2%80%8B%EF%BB%BF", "file"},    // nothing is left
      {"%E2%80%8B..%2F", "file"},
      // Their neighbours are ordinary characters.
      {"a%E2%80%8Ab",
       "a\xE2\x80\x8A"
       "b"},  // U+200A, hair space
      {"a%E2%80%90b",
       "a\xE2\x80\x90"
       "b"},  // U+2010, hyphen
      {"a%E2%80%AFb",
       "a\xE2\x80\xAF"
       "b"},  // U+202F, narrow no-break space
      {"a%E2%81%A5b",
       "a\xE2\x81\xA5"
       "b"},  // U+2065
      {"a%E2%81%B0b",
       "a\xE2\x81\xB0"
       "b"},  // U+2070, superscript zero
      {"a%EF%BB%BEb",
       "a\xEF\xBB\xBE"
       "b"},  // U+FEFE
  };
  for (const Case& c : cases) EXPECT_EQ(stored(c.encoded), c.name) << c.encoded;
}

// A name that ends like a part file, in any case Windows would match, loses that suffix's dot:
// the file would otherwise be taken for a crashed run's leftover and deleted.
TEST(UploadName, NamesOfPartFilesAreRenamed) {
  struct Case {
    std::string encoded, name;
  } cases[] = {
      {"x.ferrylink-part", "x_ferrylink-part"},
      {"x.FerryLink-Part", "x_FerryLink-Part"},
      {"x.ferrylink-part.%20.", "x_ferrylink-part"},  // what is trimmed does not hide it
      {"a.ferrylink-part.ferrylink-part", "a.ferrylink-part_ferrylink-part"},
      {".ferrylink-part", "_ferrylink-part"},
      {"con.ferrylink-part", "con_ferrylink-part"},
      {"d%2Fx.ferrylink-part", "x_ferrylink-part"},
      // Names that only look alike.
      {"x.ferrylink-part2", "x.ferrylink-part2"},
      {"x.ferrylink-par", "x.ferrylink-par"},
      {"xferrylink-part", "xferrylink-part"},
  };
  for (const Case& c : cases) EXPECT_EQ(stored(c.encoded), c.name) << c.encoded;
  std::string cut = stored(std::string(1000, 'a') + UPLOAD_PART_SUFFIX);  // cut, the suffix kept, then renamed
  EXPECT_LE(cut.size(), (size_t)UPLOAD_NAME_LIMIT);
  EXPECT_EQ(cut.substr(cut.size() - 15), "_ferrylink-part");
}

TEST(UploadName, LongNamesAreCutAtACharacterKeepingTheExtension) {
  std::string ascii = stored(std::string(1000, 'a') + ".jpeg");
  EXPECT_EQ(ascii.size(), (size_t)UPLOAD_NAME_LIMIT - 1);
  EXPECT_EQ(ascii.substr(ascii.size() - 5), ".jpeg");

  std::string wide;
  for (int i = 0; i < 150; i++) wide += "%E2%82%AC";  // 450 bytes of "€"
  std::string euros = stored(wide + ".txt");
  EXPECT_LE(euros.size(), (size_t)UPLOAD_NAME_LIMIT);
  EXPECT_EQ(euros.substr(euros.size() - 4), ".txt");
  EXPECT_EQ((euros.size() - 4) % 3, 0u) << "a character was split";

  std::string reserved = stored("con." + std::string(300, 'x'));  // no extension worth keeping
  EXPECT_EQ(reserved.rfind("_con.", 0), 0u);
  EXPECT_LE(reserved.size(), (size_t)UPLOAD_NAME_LIMIT);
}

TEST(UploadName, NumberedNamesKeepTheExtension) {
  struct Case {
    const char* name;
    int n;
    size_t cap;
    const char* out;
  } cases[] = {
      {"foto.jpg", 1, 64, "foto.jpg"},
      {"foto.jpg", 2, 64, "foto (2).jpg"},
      {"archive.tar.gz", 13, 64, "archive.tar (13).gz"},
      {"README", 3, 64, "README (3)"},
      {".bashrc", 2, 64, ".bashrc (2)"},
      {"abcdefghij.txt", 2, 14, "abcde (2).txt"},
      {"\xE2\x82\xAC\xE2\x82\xAC.txt", 2, 13, "\xE2\x82\xAC (2).txt"},
      {"a.txt", 2, 8, nullptr},
  };
  for (const Case& c : cases) {
    char out[64];
    bool ok = numbered_name(c.name, c.n, out, c.cap);
    EXPECT_EQ(ok, c.out != nullptr) << c.name << " " << c.n;
    if (ok && c.out) {
      EXPECT_STREQ(out, c.out) << c.name << " " << c.n;
    }
  }
}
