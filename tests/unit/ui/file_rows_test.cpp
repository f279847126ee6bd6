// The list's words: sizes, a path cut at its start so that its name shows, and the note line.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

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

TEST(FileRows, SizesReadInTheUnitsOfTheSpeedsWithTheLanguagesDecimalMark) {
  struct Case {
    int64_t bytes;
    const char* es;
    const char* en;
  };
  const Case cases[] = {
      {-1, "", ""},
      {0, "0 B", "0 B"},
      {999, "999 B", "999 B"},
      {1000, "1 kB", "1 kB"},
      {850400, "850 kB", "850 kB"},
      {999999, "999 kB", "999 kB"},
      {1000000, "1,0 MB", "1.0 MB"},
      {12345678, "12,3 MB", "12.3 MB"},
      {999999999, "999,9 MB", "999.9 MB"},
      {1500000000, "1,5 GB", "1.5 GB"},
      {INT64_MAX, "9223372036,8 GB", "9223372036.8 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        written(FILE_ROW_TEXT_SIZE, [&](char* o, size_t cap) { return format_file_size(o, cap, c.bytes, &TEXT_ES); }),
        c.es);
    EXPECT_EQ(
        written(FILE_ROW_TEXT_SIZE, [&](char* o, size_t cap) { return format_file_size(o, cap, c.bytes, &TEXT_EN); }),
        c.en);
  }
  EXPECT_EQ(written(4, [](char* o, size_t cap) { return format_file_size(o, cap, 12345678, &TEXT_EN); }), "12.");
}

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
