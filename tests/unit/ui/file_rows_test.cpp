// The list's words: a path cut at its start so that its name shows, and the note line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "tests/unit/toolkit/toolkit_fixture.h"
#include "ui/file_rows.h"

namespace {
float fake_width(nk_handle, float, const char*, int len) { return (float)len * GLYPH_PX; }
const nk_user_font FONT = {{nullptr}, FONT_PX, fake_width};

// Runs a writer into a buffer with a guard byte after `cap`, and checks its length and its NUL.
template <typename Write>
std::string written(size_t cap, Write write) {
  std::vector<char> buffer(cap + 1, 'Z');
  const size_t len = write(buffer.data(), cap);
  EXPECT_EQ(buffer[cap], 'Z') << "wrote past the buffer";
  EXPECT_LT(len, cap);
  EXPECT_EQ(buffer[len], '\0');
  return std::string(buffer.data(), len);
}
}  // namespace

TEST(FileRows, APathTooWideLosesItsStartAtAWholeCharacterSoThatItsNameShows) {
  struct Case {
    std::string path;
    int bytes_wide;  // the room, in bytes of the 7 px fake font
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\Users\\ana\\Fotos\\playa.jpg", 28, "C:\\Users\\ana\\Fotos\\playa.jpg"},
      {"C:\\Users\\ana\\Fotos\\playa.jpg", 19, "…\\Fotos\\playa.jpg"},  // "…" takes three bytes' room
      {"C:\\Users\\ana\\Fotos\\playa.jpg", 12, "…playa.jpg"},
      // A start inside "ñ" (two bytes) or "€" (three) moves on to the next whole character.
      {"D:\\años\\€€€.jpg", 13, "…€€.jpg"},
      {"D:\\años\\ñoño.jpg", 12, "…oño.jpg"},
      {"/home/ana/video.mp4", 3, "…"},
      {"/home/ana/video.mp4", 0, "…"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    const float width = (float)c.bytes_wide * GLYPH_PX;
    const std::string fitted = written(
        FILE_ROW_TEXT_SIZE, [&](char* o, size_t cap) { return fit_path_tail(o, cap, c.path.c_str(), &FONT, width); });
    EXPECT_EQ(fitted, c.expected) << c.path << " in " << c.bytes_wide;
    if (c.bytes_wide >= 3) {
      EXPECT_LE(fitted.size(), (size_t)c.bytes_wide) << c.path;
    }
  }
  // A buffer smaller than the path keeps whole characters of the tail's start.
  EXPECT_EQ(written(8, [](char* o, size_t cap) { return fit_path_tail(o, cap, "C:\\ñandú\\x.txt", &FONT, 70); }),
            "…\\x.t");
}

TEST(FileRows, TheNoteSaysWhatCameFromWhereAndWhatWasLeftOut) {
  struct Case {
    ListNote note;
    const UiText* text;
    int bytes_wide;
    std::string expected;
  };
  const ListNote fotos = {true, 12, 3, "Fotos"};
  const ListNote long_name = {true, 12, 3, "Fotos de las vacaciones de verano"};
  const Case cases[] = {
      {fotos, &TEXT_EN, 200, "12 added from Fotos, 3 left out: the list holds 32"},
      {fotos, &TEXT_ES, 200, "Añadidos: 12 de Fotos, fuera: 3 (la lista admite 32)"},
      {{true, 5, 0, "Fotos"}, &TEXT_EN, 200, "5 added from Fotos"},
      {{true, 0, 0, "Vacía"}, &TEXT_ES, 200, "Añadidos: 0 de Vacía"},
      {{true, 20, 3, ""}, &TEXT_EN, 200, "20 added, 3 left out: the list holds 32"},
      {{true, 20, 3, ""}, &TEXT_ES, 200, "Añadidos: 20, fuera: 3 (la lista admite 32)"},
      {{false, 2, 0, ""}, &TEXT_EN, 200, ""},
      // Too wide: the folder's name gives way, whole characters and "…"; then the line's end.
      {long_name, &TEXT_EN, 60, "12 added from Fotos de las…, 3 left out: the list holds 32"},
      {{true, 1, 0, "ñññññññ"}, &TEXT_EN, 22, "1 added from ñññ…"},
      {fotos, &TEXT_EN, 30, "12 added from …, 3 left out:"},
  };
  for (const Case& c : cases) {
    const std::string line = written(FILE_ROW_TEXT_SIZE, [&](char* o, size_t cap) {
      return fit_list_note(o, cap, &c.note, c.text, &FONT, (float)c.bytes_wide * GLYPH_PX);
    });
    EXPECT_EQ(line, c.expected);
    EXPECT_LE(line.size(), (size_t)c.bytes_wide);
  }
}

// A buffer smaller than the line keeps the line's longest prefix that ends at a whole character:
// a row never ends with half of one.
TEST(FileRows, ABufferTooSmallForTheLineKeepsWholeCharacters) {
  const ListNote note = {true, 12, 3, "Años ñoños"};
  const char* path = "D:\\años\\€€€ 📷.jpg";
  struct Case {
    std::string whole;
    size_t (*write)(char* out, size_t cap, const ListNote* note, const char* path);
  } cases[] = {
      {"Añadidos: 12 de Años ñoños, fuera: 3 (la lista admite 32)",
       [](char* o, size_t cap, const ListNote* n, const char*) {
         return fit_list_note(o, cap, n, &TEXT_ES, &FONT, 1000 * GLYPH_PX);
       }},
      {path, [](char* o, size_t cap, const ListNote*,
                const char* p) { return fit_path_tail(o, cap, p, &FONT, 1000 * GLYPH_PX); }},
  };
  for (const Case& c : cases) {
    for (size_t cap = 1; cap <= c.whole.size() + 1; cap++) {
      const std::string line = written(cap, [&](char* o, size_t n) { return c.write(o, n, &note, path); });
      size_t longest = std::min(cap - 1, c.whole.size());
      while (utf16_length(c.whole.data(), longest) < 0) longest--;
      EXPECT_EQ(line, c.whole.substr(0, longest)) << "in " << cap;
    }
  }
}

// A name cannot pretend to another extension: what would reorder or hide characters shows as a
// mark in the row and in the note, whether the path fits whole or loses its start.
TEST(FileRows, InvisibleCharactersInANameShowAsMarks) {
  struct Case {
    std::string path;
    int bytes_wide;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\f\\x\u202Egpj.exe", 40, "C:\\f\\x<U+202E>gpj.exe"},
      {"C:\\f\\x\u202Egpj.exe", 19, "…x<U+202E>gpj.exe"},
      {"C:\\f\\a\u200Bb\u2066.txt", 40, "C:\\f\\a<U+200B>b<U+2066>.txt"},
      // Longer than a row ever shows: its end is marked.
      {std::string(600, 'a') + "\u202Egpj.exe", 60, "…" + std::string(60 - 3 - 15, 'a') + "<U+202E>gpj.exe"},
  };
  for (const Case& c : cases) {
    const float width = (float)c.bytes_wide * GLYPH_PX;
    EXPECT_EQ(written(FILE_ROW_TEXT_SIZE,
                      [&](char* o, size_t cap) { return fit_path_tail(o, cap, c.path.c_str(), &FONT, width); }),
              c.expected)
        << c.path.size();
  }
  const ListNote note = {true, 2, 0, "x\u202Egpj"};
  EXPECT_EQ(written(FILE_ROW_TEXT_SIZE,
                    [&](char* o, size_t cap) { return fit_list_note(o, cap, &note, &TEXT_EN, &FONT, 200 * GLYPH_PX); }),
            "2 added from x<U+202E>gpj");
}
