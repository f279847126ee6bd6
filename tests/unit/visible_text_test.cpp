// Names as the window shows them: what hides itself or reorders the rest becomes a visible mark,
// and a name without any stays byte for byte.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "core/visible_text.h"

namespace {
// A negative length means that the result did not fit; it becomes a text no case expects. The
// string is built from the returned length, not up to a terminator.
std::string marked(const std::string& text) {
  char out[1024];
  const long len = mark_invisible_characters(text.data(), text.size(), out, sizeof out);
  return len < 0 ? "<does not fit>" : std::string(out, (size_t)len);
}
}  // namespace

TEST(VisibleText, InvisibleCharactersBecomeMarks) {
  // A mark writes the code point in upper-case hex with at least four digits: a tab gives
  // <U+0009>, U+E0041 keeps its five. Malformed bytes become U+FFFD instead of a mark. The NUL is
  // appended separately because building a string from a literal stops at it.
  struct Case {
    const char* name;
    std::string text, shown;
  } cases[] = {
      {"right-to-left override", "x\u202Egpj.exe", "x<U+202E>gpj.exe"},
      {"left-to-right override", "a\u202Db", "a<U+202D>b"},
      {"embeddings and pop", "\u202A\u202B\u202Cz", "<U+202A><U+202B><U+202C>z"},
      {"isolates", "\u2066\u2067\u2068\u2069.txt", "<U+2066><U+2067><U+2068><U+2069>.txt"},
      {"marks", "\u200E\u200F\u061C", "<U+200E><U+200F><U+061C>"},
      {"zero-width", "fo\u200Bto\u200C\u200D", "fo<U+200B>to<U+200C><U+200D>"},
      {"word joiner and invisible operators", "\u2060\u2064", "<U+2060><U+2064>"},
      {"byte order mark", "\uFEFFcv.pdf", "<U+FEFF>cv.pdf"},
      {"soft hyphen", "in\u00ADvoice", "in<U+00AD>voice"},
      {"tags, past the first plane", "a\U000E0041", "a<U+E0041>"},
      {"line separator", "a\u2028b", "a<U+2028>b"},
      {"control bytes", std::string("a\tb\x7f") + '\0', "a<U+0009>b<U+007F><U+0000>"},
      {"a C1 control", "\u0085", "<U+0085>"},
      {"malformed UTF-8",
       "a\xff"
       "b\xC3",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(marked(c.text), c.shown) << c.name;
}

TEST(VisibleText, ANameWithoutThemIsLeftByteForByte) {
  // Hebrew and Arabic letters stay although they run right to left, as does the no-break space
  // U+00A0: only characters that cannot be seen themselves are marked.
  for (const std::string name : {"", "photo.jpg", "C:\\Users\\Ana\\Fotos\\playa 2024.jpg", "ñandú — año.txt",
                                 "עברית.txt", "العربية.pdf", "日本語.png", "\U0001F600 smile.gif", "a\u00A0b"})
    EXPECT_EQ(marked(name), name) << name;
}

TEST(VisibleText, TheBufferIsNeverOverrunAndTheWorstCaseFits) {
  const std::string controls(64, '\x01');
  // A one-byte control grows most, into the eight bytes of <U+0001>. The extra byte is for the
  // terminator, so the 64 controls must fill the buffer exactly.
  std::string out(controls.size() * VISIBLE_TEXT_GROWTH + 1, '#');
  EXPECT_EQ(mark_invisible_characters(controls.data(), controls.size(), &out[0], out.size()), (long)(out.size() - 1));
  EXPECT_EQ(out.compare(0, 8, "<U+0001>"), 0);
  // One byte short: nothing half-written, the buffer left empty, nothing past it touched.
  char small[16];
  memset(small, '#', sizeof small);
  // The seven input bytes would become 2 + 8 + 2 = 12 and a terminator, more than the 10 allowed.
  // Index 10 is the first byte outside that limit and must keep its '#'.
  EXPECT_EQ(mark_invisible_characters("ab\u202Ecd", 7, small, 10), -1);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[10], '#');
  // Two letters and the terminator need exactly three bytes, so a capacity of 2 fails on the next
  // line. With capacity 0 even an empty text fails.
  EXPECT_EQ(mark_invisible_characters("ab", 2, small, 3), 2);
  EXPECT_EQ(mark_invisible_characters("ab", 2, small, 2), -1);
  EXPECT_EQ(mark_invisible_characters("", 0, small, 0), -1);
}

TEST(VisibleText, TheTableHoldsWhatShowsAndLeavesWhatDoesNot) {
  for (long c : {0x00AD, 0x0600, 0x180E, 0x200B, 0x202E, 0x2069, 0x206F, 0xFEFF, 0xFFFB, 0x1343F, 0x1D173, 0xE0001})
    EXPECT_TRUE(is_invisible_character(c)) << std::hex << c;
  // Several values lie just beyond a marked one: 0x2070 after 0x206F, 0x2030 after 0x202E. U+FFFD
  // must stay out of the table, since it is what malformed bytes are shown as.
  for (long c : {0x20, 0x41, 0xA0, 0x0606, 0x2010, 0x2030, 0x2070, 0xFFFD, 0x1F600, 0xE0080})
    EXPECT_FALSE(is_invisible_character(c)) << std::hex << c;
}
