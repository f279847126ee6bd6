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
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Com1.tar.gz", "_Com1.tar.gz"},
      {"lpt9", "_lpt9"},
      {"LPT0.txt", "LPT0.txt"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"nul%2Fcon", "_con"},
      {"bad%zz", "<400>"},
      {"bad%4", "<400>"},
      {"bad%", "<400>"},
      {"%FF.txt", "<400>"},
      {"%C3.txt", "<400>"},
      {"%C0%AF", "<400>"},  // an overlong "/"
  };
  for (const Case& c : cases) EXPECT_EQ(stored(c.encoded), c.name) << c.encoded;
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
