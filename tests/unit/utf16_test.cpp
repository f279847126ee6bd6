// UTF-8 and UTF-16 into each other: every encoded length, lone surrogates, malformed UTF-8, the
// heap copies, and on Windows the same through wchar_t.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/utf16.h"

using namespace std::string_literals;

namespace {

// Exact-size copies, so that the sanitizers see a read past a span's end.
std::vector<char> bytes_of(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }
// A vector holds no terminator, unlike a string's own buffer, so even a read one unit past the end
// leaves the allocation.
std::vector<char16_t> units_of(const std::u16string& s) { return std::vector<char16_t>(s.begin(), s.end()); }

// Converts through an exact-size input and runs the converter twice: once writing into out, once
// with a null output, which only counts. Both must report the same number of units, so each case
// that calls this checks the counting mode too.
std::u16string decoded(const std::string& utf8) {
  const std::vector<char> in = bytes_of(utf8);
  // The bound holds for malformed input as well, since a replaced byte costs one unit: F4 90 80 80
  // gives four U+FFFD from four bytes. Valid text needs less, as four bytes then make a two-unit
  // surrogate pair.
  std::vector<char16_t> out(in.size());  // never more units than bytes
  const size_t units = utf8_to_utf16(in.data(), in.size(), out.data());
  EXPECT_EQ(utf8_to_utf16(in.data(), in.size(), nullptr), units) << "counting agrees with writing";
  return std::u16string(out.data(), units);
}

// The reverse of decoded, with the same check of counting against writing. Lone surrogates are
// allowed here and come back as the three bytes EF BF BD.
std::string encoded(const std::u16string& utf16) {
  const std::vector<char16_t> in = units_of(utf16);
  // A lone surrogate or a unit from U+0800 up fills all three bytes; a pair needs only four for
  // its two units. Two lone highs therefore use the whole buffer, six bytes.
  std::vector<char> out(in.size() * 3);  // never more than three bytes a unit
  const size_t bytes = utf16_to_utf8(in.data(), in.size(), out.data());
  EXPECT_EQ(utf16_to_utf8(in.data(), in.size(), nullptr), bytes) << "counting agrees with writing";
  return std::string(out.data(), bytes);
}

#ifdef _WIN32
// Copies unit by unit, which is enough because wchar_t has 16 bits on Windows. Lone surrogates
// pass through unchanged, as the later tests need.
std::wstring wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
#endif

// Which side is the input depends on the test. Valid text is converted both ways, the lone
// surrogate cases go from utf16 to utf8, and the malformed cases from utf8 to utf16.
struct Pair {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf16, ValidTextConvertsBothWaysUnchanged) {
  // The cases sit on the edges where the encoded length changes: U+0080 and U+07FF for two bytes,
  // U+0800 and U+FFFF for three, U+10000 and U+10FFFF for four. U+D7FF and U+E000 are the
  // neighbours of the surrogate range and must not be taken for part of it.
  const Pair cases[] = {
      {"empty", "", u""},
      {"ASCII", "FerryLink 1.0", u"FerryLink 1.0"},
      {"two bytes, both ends", "\xC2\x80 \xC3\xB1 \xDF\xBF", u"\u0080 \u00F1 \u07FF"},
      {"three bytes, both ends and around the surrogates", "\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF",
       u"\u0800 \uD7FF \uE000 \uFFFF"},
      {"four bytes: surrogate pairs", "\xF0\x90\x80\x80 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
       u"\U00010000 \U0001F600 \U0010FFFF"},
      {"a NUL inside a span", "a\0b"s, u"a\0b"s},
      {"a path", "C:\\fotos\\a\xC3\xB1o \xF0\x9F\x98\x80.jpg", u"C:\\fotos\\a\u00F1o \U0001F600.jpg"},
  };
  for (const Pair& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<char> in8 = bytes_of(c.utf8);
    const std::vector<char16_t> in16 = units_of(c.utf16);
    // The length functions return a signed number because -1 means that the text cannot be
    // converted, hence the casts of the expected sizes.
    EXPECT_EQ(utf16_length(in8.data(), in8.size()), (long)c.utf16.size());
    EXPECT_EQ(utf8_length(in16.data(), in16.size()), (long)c.utf8.size());
    EXPECT_EQ(decoded(c.utf8), c.utf16);
    EXPECT_EQ(encoded(c.utf16), c.utf8);
    if (c.utf8.find('\0') != std::string::npos) continue;  // the copies stop at the first NUL
    char16_t* copy16 = utf8_to_utf16_copy(c.utf8.c_str());
    // An assertion rather than an expectation, because building a string from a null pointer is
    // undefined. It ends the whole test, so later cases do not run.
    ASSERT_NE(copy16, nullptr);
    EXPECT_EQ(std::u16string(copy16), c.utf16);
    // The caller owns each heap copy and releases it with free, so the converters have to allocate
    // from the malloc family, not with new.
    free(copy16);
    char* copy8 = utf16_to_utf8_copy(c.utf16.c_str());
    ASSERT_NE(copy8, nullptr);
    EXPECT_EQ(std::string(copy8), c.utf8);
    free(copy8);
#ifdef _WIN32
    wchar_t* w = utf8_to_wide(c.utf8.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::wstring(w), wide(c.utf16));
    free(w);
    char* back = wide_to_utf8(wide(c.utf16).c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back), c.utf8);
    free(back);
#endif
  }
}

// A lone surrogate has no UTF-8 form: the length says so (the open-file dialog skips such a
// name), while writing and the heap copy put U+FFFD in its place (drops, arguments, listings).
TEST(Utf16, ALoneSurrogateHasNoLengthAndIsWrittenAsReplacement) {
  // A high surrogate counts as paired only if a low one follows directly. In D800 'x' the high is
  // replaced and the letter kept; in DBFF DBFF each unit is replaced on its own. After a whole
  // pair the search starts afresh, so the last case gives 4 + 3 bytes.
  const Pair cases[] = {
      {"high at the end", "a\xEF\xBF\xBD", u"a\xD800"s},
      {"high before a letter", "\xEF\xBF\xBDx", u"\xD800x"s},
      {"low alone", "a\xEF\xBF\xBD", u"a\xDC00"s},
      {"pair the wrong way round", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDC00\xD800"s},
      {"two highs", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDBFF\xDBFF"s},
      {"a whole pair, then a low", "\xF0\x9F\x98\x80\xEF\xBF\xBD", u"\U0001F600\xDC00"s},
  };
  for (const Pair& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<char16_t> in = units_of(c.utf16);
    // One bad unit is enough to refuse the whole span, whatever valid text stands around it.
    EXPECT_EQ(utf8_length(in.data(), in.size()), -1);
    EXPECT_EQ(encoded(c.utf16), c.utf8);
    char* copy = utf16_to_utf8_copy(c.utf16.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), c.utf8);
    free(copy);
#ifdef _WIN32
    const std::wstring w = wide(c.utf16);
    std::vector<char> out(w.size() * 3);
    // The conversion is itself an argument of the string's constructor, so out is filled before
    // the string reads it.
    EXPECT_EQ(std::string(out.data(), wide_to_utf8(w.data(), w.size(), out.data())), c.utf8);
    char* back = wide_to_utf8(w.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back), c.utf8);
    free(back);
#endif
  }
}

// Malformed UTF-8 has no length and no heap copy (a path that cannot be named); written for
// display, each maximal malformed part becomes one U+FFFD and the rest stays.
TEST(Utf16, MalformedUtf8HasNoCopyAndIsWrittenWithReplacements) {
  // A part ends at the first byte that cannot continue it. E0 does not allow 80 next, so E0 80 AF
  // makes three marks, while E2 82 is a proper beginning and makes one. After F0 9F 98 the letter
  // x is not swallowed but read again as itself.
  const Pair cases[] = {
      {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"bytes that never start a character", "\xF5\x80 \xFF", u"\uFFFD\uFFFD \uFFFD"},
      {"cut at the end", "a\xE2\x82", u"a\uFFFD"},
      {"cut before a letter", "\xF0\x9F\x98x", u"\uFFFDx"},
      {"cut between two whole characters", "\xC3\xB1\xE2\x82\xC3\xB1", u"\u00F1\uFFFD\u00F1"},
  };
  for (const Pair& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<char> in = bytes_of(c.utf8);
    EXPECT_EQ(utf16_length(in.data(), in.size()), -1);
    EXPECT_EQ(decoded(c.utf8), c.utf16);
    // The same bytes that decoded turns into marks give no heap copy at all, so a caller of the
    // copy has to expect null.
    EXPECT_EQ(utf8_to_utf16_copy(c.utf8.c_str()), nullptr);
#ifdef _WIN32
    std::vector<wchar_t> out(in.size());
    EXPECT_EQ(std::wstring(out.data(), utf8_to_wide(in.data(), in.size(), out.data())), wide(c.utf16));
    EXPECT_EQ(utf8_to_wide(c.utf8.c_str()), nullptr);
#endif
  }
}

TEST(Utf16, ASpanEndsWhereItsLengthSaysEvenInsideACharacter) {
  const std::string euro = "\xE2\x82\xAC";
  // The third byte, AC, really lies behind the span here, so a converter that looked past its
  // length would find a whole character and return 1.
  EXPECT_EQ(utf16_length(euro.data(), 2), -1);
  EXPECT_EQ(decoded(euro.substr(0, 2)), u"\uFFFD");
  const std::u16string pair = u"\U0001F600";
  // The low surrogate follows directly in memory; reading it would give 4 instead of -1.
  EXPECT_EQ(utf8_length(pair.data(), 1), -1);
  EXPECT_EQ(encoded(pair.substr(0, 1)), "\xEF\xBF\xBD");
}

TEST(Utf16ToUtf8, EncodesEveryRangeAndRejectsLoneSurrogates) {
  const std::u16string text = u"a\u00e9\u0800\uffff😀";
  // The sum follows the text character by character: 'a', U+00E9, U+0800, U+FFFF and the emoji, 13
  // bytes in all.
  ASSERT_EQ(utf8_length(text.data(), text.size()), 1 + 2 + 3 + 3 + 4);
  char out[16] = {0};
  EXPECT_EQ(utf16_to_utf8(text.data(), text.size(), out), 13u);
  // The narrow literal matches only if the compiler encodes string literals as UTF-8.
  EXPECT_EQ(std::string(out, 13), "a\u00e9\u0800\uffff😀"s);
  for (const std::u16string& bad : {u"\xD800"s, u"a\xDC00"s, u"\xD800x"s, u"\xDBFF\xDBFF"s})
    EXPECT_EQ(utf8_length(bad.data(), bad.size()), -1);
}

}  // namespace

TEST(Utf8, WholePrefixNeverSplitsACharacter) {
  const std::string text = "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80";  // a ñ € 😀: 1, 2, 3 and 4 bytes
  // Characters end at bytes 1, 3, 6 and 10, and the result is the last of these ends not above
  // max. With max 5 the euro sign, bytes 3 to 5, does not fit whole, so 3 remain; a max beyond the
  // text keeps all 10.
  struct Case {
    size_t max, kept;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {9, 6}, {10, 10}, {99, 10}};
  for (const Case& c : cases) EXPECT_EQ(utf8_whole_prefix(text.data(), text.size(), c.max), c.kept) << c.max;
}

// Even a refusal reports at least one used byte, so a loop that advances by used keeps moving. The
// count is the malformed part's length: 1 for E0 80 AF, where 80 cannot follow E0, but 2 for the
// cut E2 82.
TEST(Utf8, NextReadsOneCharacterOrRefusesTheMalformed) {
  struct Case {
    std::string text;
    long code_point;  // -1: no character starts there
    size_t used;
  } cases[] = {
      {"a\xC3\xB1", 'a', 1},
      {"\xC3\xB1z", 0xF1, 2},
      {"\xE2\x80\xAEx", 0x202E, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC0\xAF", -1, 1},          // overlong "/"
      {"\xE0\x80\xAF", -1, 1},      // overlong "/" in three bytes
      {"\xF0\x80\x80\xAF", -1, 1},  // and in four
      {"\xED\xA0\x80", -1, 1},      // a surrogate
      {"\xF4\x90\x80\x80", -1, 1},  // past U+10FFFF
      {"\xF5\x80\x80\x80", -1, 1},  // no character starts with F5
      {"\x80", -1, 1},
      {"\xE2\x82", -1, 2},  // cut at the end
  };
  for (const Case& c : cases) {
    const std::vector<char> in = bytes_of(c.text);
    // Starts at 0, a value no case expects, so a call that left it unset would fail.
    size_t used = 0;
    EXPECT_EQ(utf8_next(in.data(), in.size(), &used), c.code_point) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}
