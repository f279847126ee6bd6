// The one bounded text writer: what it writes whole, and where it cuts when it must.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/text_out.h"
#include "platform/utf16.h"

namespace {

// One way of writing a text: a few appends, as the pages and lines are written.
using Writes = void (*)(TextOut*);

// Runs `write` over a buffer of `cap` bytes with guard bytes after it; returns what it holds.
std::string run(Writes write, size_t cap, TextOut* out) {
  std::vector<char> buf(cap + 8, 'Z');
  *out = text_out(buf.data(), cap);
  write(out);
  EXPECT_EQ(std::string(buf.data() + cap, 8), std::string(8, 'Z')) << "wrote past the buffer";
  if (cap == 0) {
    EXPECT_EQ(out->len, 0u);
    return "";
  }
  EXPECT_LT(out->len, cap);
  EXPECT_EQ(buf[out->len], '\0');
  return std::string(buf.data(), out->len);
}

// Where a text may end: valid UTF-8, and not inside an HTML entity when the text is escaped.
bool may_end_at(const std::string& whole, size_t at, bool escaped) {
  if (utf16_length(whole.data(), at) < 0) return false;
  if (!escaped) return true;
  const size_t amp = whole.rfind('&', at == 0 ? 0 : at - 1);
  return at == 0 || amp == std::string::npos || whole.find(';', amp) < at;
}

}  // namespace

// Every capacity from none to more than enough, for texts of one- to four-byte characters:
// the writer keeps the longest prefix of the whole text that ends at a whole character (and a
// whole entity), NUL-terminated within the capacity, says whether it cut, and writes nothing
// after a cut even where a later piece would fit.
TEST(TextOut, CutsAtTheLastWholeCharacterThatFitsEveryCapacity) {
  struct Case {
    const char* name;
    Writes write;
    bool escaped;
  } cases[] = {
      {"ñ", [](TextOut* o) { out_text(o, "ñandú año"); }, false},
      {"emoji", [](TextOut* o) { out_text(o, "📷📷 foto 📷"); }, false},
      {"CJK", [](TextOut* o) { out_text(o, "東京タワーの写真"); }, false},
      {"mixed", [](TextOut* o) { out_text(o, "a€ñ📷b 東x"); }, false},
      {"pieces",
       [](TextOut* o) {
         out_text(o, "añ");
         out_span(o, "€uro", 4);  // "€" and "u"
         out_number(o, -45);
         out_text(o, "b");
       },
       false},
      {"format", [](TextOut* o) { out_format(o, "Enviando %s · %d %%", "ñoño 📷.jpg", 45); }, false},
      {"escaped", [](TextOut* o) { out_html(o, "ñ<b>&\"東'📷", strlen("ñ<b>&\"東'📷")); }, true},
  };
  for (const Case& c : cases) {
    TextOut out;
    const std::string whole = run(c.write, 256, &out);
    ASSERT_FALSE(out.cut) << c.name;
    ASSERT_GE(utf16_length(whole.data(), whole.size()), 0) << c.name;
    for (size_t cap = 0; cap <= whole.size() + 2; cap++) {
      SCOPED_TRACE(testing::Message() << c.name << " in " << cap);
      const std::string kept = run(c.write, cap, &out);
      size_t longest = cap == 0 ? 0 : std::min(cap - 1, whole.size());
      while (!may_end_at(whole, longest, c.escaped)) longest--;
      EXPECT_EQ(kept, whole.substr(0, longest));
      EXPECT_GE(utf16_length(kept.data(), kept.size()), 0) << "not valid UTF-8";
      EXPECT_EQ(out.cut, cap == 0 || cap - 1 < whole.size());
    }
  }
}

TEST(TextOut, NumbersAndFormatsAreWrittenAsPrintfWouldForTheTextsConversions) {
  struct Case {
    Writes write;
    const char* expected;
  } cases[] = {
      {[](TextOut* o) { out_number(o, 0); }, "0"},
      {[](TextOut* o) { out_number(o, 1234567890123LL); }, "1234567890123"},
      {[](TextOut* o) { out_number(o, LLONG_MAX); }, "9223372036854775807"},
      {[](TextOut* o) { out_number(o, LLONG_MIN); }, "-9223372036854775808"},
      {[](TextOut* o) { out_format(o, "%d%%", 45); }, "45%"},
      {[](TextOut* o) { out_format(o, "%d %%", -3); }, "-3 %"},
      {[](TextOut* o) { out_format(o, ", %d left out: the list holds %d", 3, 32); }, ", 3 left out: the list holds 32"},
      {[](TextOut* o) { out_format(o, "%d added from %s", 12, "Fotos"); }, "12 added from Fotos"},
      {[](TextOut* o) { out_format(o, "%s%s", "", "b"); }, "b"},
      // Only the texts' conversions: anything else stays as it was written.
      {[](TextOut* o) { out_format(o, "100%x %5d %"); }, "100%x %5d %"},
      {[](TextOut* o) { out_format(o, ""); }, ""},
  };
  for (const Case& c : cases) {
    TextOut out;
    EXPECT_EQ(run(c.write, 64, &out), c.expected);
    EXPECT_FALSE(out.cut) << c.expected;
  }
}

TEST(TextOut, HtmlEscapesTheFiveMarkupCharactersAndCountsWhatThatTakes) {
  const std::string text = "<a href='x'>\"Tom & Jerry\"</a> ñ";
  char buf[128];
  TextOut out = text_out(buf, sizeof buf);
  out_html(&out, text.data(), text.size());
  const std::string expected = "&lt;a href=&#39;x&#39;&gt;&quot;Tom &amp; Jerry&quot;&lt;/a&gt; ñ";
  EXPECT_EQ(std::string(buf, out.len), expected);
  EXPECT_EQ(html_escaped_length(text.data(), text.size()), expected.size());
  // A span is taken by its length: what follows it is not written.
  out = text_out(buf, sizeof buf);
  out_html(&out, "a&b", 2);
  EXPECT_EQ(std::string(buf, out.len), "a&amp;");
  const char quote = '"';
  EXPECT_EQ(html_escaped_length(&quote, 1), HTML_ESCAPE_LONGEST);
}
