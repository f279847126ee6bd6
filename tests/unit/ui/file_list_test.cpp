// The dialog's result, URI lists and percent-decoding appended to the session's list.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/session.h"
#include "ui/file_list.h"

using namespace std::string_literals;

namespace {
using Strings = std::vector<std::string>;

struct List {
  ShareSession session;
  explicit List(int prefill = 0) {
    session_clear(&session);
    session_alloc_files(&session);
    for (int i = 0; i < prefill; i++) session_add_path(&session, ("old" + std::to_string(i)).c_str());
  }
  ~List() { session_free_files(&session); }
  // The entries added after the prefill.
  Strings added(int prefill) const {
    Strings out;
    for (int i = prefill; i < session.file_count; i++) out.push_back(session.files[i]);
    return out;
  }
};

struct DialogCase {
  const char* name;
  std::u16string buffer;  // as the dialog leaves it: strings, each with its NUL, then one more NUL
  int prefill;
  Strings expected;
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}
std::u16string repeat(const std::u16string& s, int n) {
  std::u16string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

}  // namespace

TEST(DialogSelection, AppendsTheChosenPathsInTheDialogsOrderUntilTheListIsFull) {
  const std::u16string five =
      u"D:\\docs\0"
      u"1\0"
      u"2\0"
      u"3\0"
      u"4\0"
      u"5\0\0"s;
  const std::u16string long_cjk = u"C:\\" + repeat(u"写", 256);  // 259 units, 771 bytes of UTF-8
  const DialogCase cases[] = {
      {"cancelled (nothing written)", u"\0\0"s, 0, {}},
      {"one file", u"D:\\docs\\a.txt\0\0"s, 0, {"D:\\docs\\a.txt"}},
      {"three files in a folder",
       u"D:\\docs\0a.txt\0b.txt\0c.txt\0\0"s,
       0,
       {"D:\\docs\\a.txt", "D:\\docs\\b.txt", "D:\\docs\\c.txt"}},
      {"folder ending in a backslash", u"D:\\\0a.txt\0\0"s, 0, {"D:\\\\a.txt"}},
      {"accents, CJK and a surrogate pair",
       u"C:\\música\0canción ñ.mp3\0照片.jpg\0😀.png\0\0"s,
       0,
       {"C:\\música\\canción ñ.mp3", "C:\\música\\照片.jpg", "C:\\música\\😀.png"}},
      {"long CJK path, whole", long_cjk + u"\0\0"s, 0, {"C:\\" + repeat("写", 256)}},
      {"lone surrogate: that name only is skipped", u"C:\\d\0a\xD800.txt\0b.txt\0\0"s, 0, {"C:\\d\\b.txt"}},
      {"30 listed, five chosen", five, 30, {"D:\\docs\\1", "D:\\docs\\2"}},
      {"32 listed, five chosen", five, 32, {}},
      {"32 listed, one chosen", u"D:\\a.txt\0\0"s, 32, {}},
      {"a file already listed comes again", u"D:\\d\0a\0a\0\0"s, 0, {"D:\\d\\a", "D:\\d\\a"}},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    List list(c.prefill);
    append_dialog_selection(&list.session, c.buffer.data(), c.buffer.size());
    EXPECT_EQ(list.added(c.prefill), c.expected);
  }
}

TEST(DialogSelection, NeverReadsPastTheBufferItIsGiven) {
  // A buffer filled to its end without a NUL, and one whose last name runs past it.
  const std::u16string full = repeat(u"x", 64);
  const std::u16string cut = u"D:\\d\0a.txt\0bbbb"s;
  List list;
  append_dialog_selection(&list.session, full.data(), full.size());
  EXPECT_EQ(list.added(0), Strings{});
  append_dialog_selection(&list.session, cut.data(), cut.size());
  EXPECT_EQ(list.added(0), Strings{"D:\\d\\a.txt"});
}

TEST(UriList, AppendsOnePathALineDecodedWithTheMendsForFileUris) {
  struct Case {
    const char* name;
    std::string text;
    int prefill;
    Strings expected;
  };
  const Case cases[] = {
      {"file URIs, CRLF",
       "file:///home/ana/a.txt\r\nfile:///home/ana/b%20c.txt\r\n",
       0,
       {"/home/ana/a.txt", "/home/ana/b c.txt"}},
      {"runs of breaks and empty lines", "\n\r\n\rfile:///x\r\r\n\n\nfile:///y", 0, {"/x", "/y"}},
      {"drive letter loses its slash", "file:///C:/a%20b.pdf\nfile:///d:/x", 0, {"C:/a b.pdf", "d:/x"}},
      {"plus in a URI is a plus", "file:///home/a+b.txt", 0, {"/home/a+b.txt"}},
      {"a plain line is form-decoded", "C:\\a+b%41.txt", 0, {"C:\\a bA.txt"}},
      {"UTF-8 escapes", "file:///fotos/foto%20%C3%B1.jpg", 0, {"/fotos/foto ñ.jpg"}},
      {"a NUL skips the line only", "file:///a%00b\nfile:///c", 0, {"/c"}},
      {"nothing after the scheme", "file://\nfile:///\n", 0, {"/"}},
      {"scheme compared case-sensitively", "FILE:///a", 0, {"FILE:///a"}},
      {"stops when the list is full", "file:///1\nfile:///2\nfile:///3", 31, {"/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list(c.prefill);
    std::vector<char> text(c.text.begin(), c.text.end());
    text.push_back('\0');
    read_uri_list(&list.session, text.data());
    EXPECT_EQ(list.added(c.prefill), c.expected);
  }
}

TEST(PercentDecode, DecodesEscapesAndKeepsWhatIsNotOne) {
  struct Case {
    const char* source;
    bool plus_is_space;
    std::string expected;
  };
  const Case cases[] = {
      {"%41%4a%4A", true, "AJJ"}, {"100%", true, "100%"},   {"%4", true, "%4"},
      {"%G1%4g", true, "%G1%4g"}, {"%%41", true, "%A"},     {"a+b", true, "a b"},
      {"a+b", false, "a+b"},      {"%2B", true, "+"},       {"", true, ""},
      {"%C3%B1", true, "ñ"},      {"a%00b", true, "a\0b"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<char> buffer(c.source, c.source + strlen(c.source) + 1);
    // In place, as the URI reader decodes.
    const size_t length = percent_decode(buffer.data(), buffer.data(), c.plus_is_space);
    EXPECT_EQ(std::string(buffer.data(), length), c.expected);
    EXPECT_EQ(buffer[length], '\0');
  }
}
