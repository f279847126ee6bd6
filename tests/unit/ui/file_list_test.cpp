// The dialog's result, URI lists and percent-decoding appended to the session's list.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/session.h"
#include "platform/files.h"
#include "tests/unit/test_support.h"
#include "ui/file_list.h"

using namespace std::string_literals;

namespace {
using Strings = std::vector<std::string>;

// A session for one table row: cleared, given its file storage, then filled with prefill entries
// named old0, old1 and so on. The destructor frees the storage. The cases rest on a list that
// holds 32 entries, so a prefill of 30 leaves room for two.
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
  // The literal is cut into pieces because \0 followed by a digit would be read as one octal
  // escape: \01 is the character 1, not a NUL and a digit. The s suffix keeps the NULs inside the
  // string, where a plain pointer would end at the first.
  const std::u16string five =
      u"D:\\docs\0"
      u"1\0"
      u"2\0"
      u"3\0"
      u"4\0"
      u"5\0\0"s;
  const std::u16string long_cjk = u"C:\\" + repeat(u"写", 256);  // 259 units, 771 bytes of UTF-8
  // A single string is a whole path; with more, the first is the folder and each later one a name
  // joined to it. The joining backslash is added even when the folder ends in one, hence the
  // doubled one after D:. A name that cannot be turned into UTF-8 is skipped and those after it
  // still count.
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
  // The last name has no NUL within the size given. A u16string keeps one just past its end, so a
  // reader that went one unit too far would find it and list bbbb as well.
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
      {"nothing after the scheme", "file://\nfile:///x\n", 0, {"/x"}},
      {"scheme compared case-sensitively", "FILE:///a", 0, {"FILE:///a"}},
      {"stops when the list is full", "file:///1\nfile:///2\nfile:///3", 31, {"/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list(c.prefill);
    // read_uri_list takes writable text and decodes it in place, so each row works on its own copy
    // with a NUL at the end.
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
  // A percent sign counts only with two hex digits after it. In %%41 the first is followed by
  // another percent sign and stays, then %41 gives A, so the result is %A. The plus rule looks at
  // the source alone: %2B gives a plus that is not turned into a space.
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
    // Built from the returned length, because a%00b decodes to three bytes with a NUL in the
    // middle, where a C string would stop.
    EXPECT_EQ(std::string(buffer.data(), length), c.expected);
    EXPECT_EQ(buffer[length], '\0');
  }
}

TEST(NameOrder, LettersRegardlessOfCaseAndNumbersByTheirValue) {
  struct Case {
    std::string a, b;
    int expected;  // the sign of name_order(a, b)
  };
  // A 1 with 30 zeros has 31 digits and so beats 25 nines, though neither fits an integer. The row
  // with the underscore fixes how case is folded: in ASCII it lies between the capitals and the
  // small letters, so folding to capitals instead of small letters would turn that row round.
  const Case cases[] = {
      {"a.txt", "B.txt", -1},
      {"IMG_2.jpg", "IMG_10.jpg", -1},
      {"IMG_10.jpg", "IMG_9.jpg", 1},
      {"foto 2.jpg", "foto 12.jpg", -1},
      {"a1b2", "a1b10", -1},
      {"7.txt", "07.txt", -1},  // equal numbers: the shorter run first
      {"007", "7", 1},
      {"1" + std::string(30, '0'), std::string(25, '9'), 1},  // past any integer type
      {"A.txt", "a.txt", -1},                                 // equal but for case: by bytes
      {"a", "a.txt", -1},
      {"", "a", -1},
      {"z.txt", "ñ.txt", -1},  // other bytes by value: UTF-8 after ASCII
      {"x2y", "x2y", 0},
      {"_a", "a", -1},
  };
  for (const Case& c : cases) {
    const int ab = name_order(c.a.c_str(), c.b.c_str());
    // Compared both ways round, since a sort needs an order whose sign turns when its arguments
    // are swapped.
    const int ba = name_order(c.b.c_str(), c.a.c_str());
    EXPECT_EQ((ab > 0) - (ab < 0), c.expected) << c.a << " | " << c.b;
    EXPECT_EQ((ba > 0) - (ba < 0), -c.expected) << c.b << " | " << c.a;
  }
}

namespace {
struct Named {
  std::string path;  // relative to the test's folder, or absolute
};

// With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string name_of(const std::string& folder) { return folder.substr(folder.find_last_of("/\\") + 1); }
}  // namespace

TEST(NamedPaths, AFolderAddsTheFilesInsideItInNameOrderAsFarAsTheListTakesThem) {
  const std::string root = make_temp_folder("named");
  const std::string fotos = root + "/Fotos";
  const std::string empty = root + "/Vacía";
  std::filesystem::create_directories(std::filesystem::u8path(fotos + "/sub"));
  std::filesystem::create_directories(std::filesystem::u8path(empty));
  // Each file holds its own name, so its size is the name's length in bytes, which the size check
  // below relies on. They are written out of order so that the sorting shows.
  for (const char* name : {"img10.png", "b.txt", "img2.png", "A.jpg", "playa ñ.jpg"}) write_file(fotos, name, name);
  write_file(fotos + "/sub", "dentro.txt", "not listed");
  const std::string loose = write_file(root, "suelto.txt", "12345");
  const std::string sep(1, path_separator());
  const Strings FOTOS_IN_ORDER = {fotos + sep + "A.jpg", fotos + sep + "b.txt", fotos + sep + "img2.png",
                                  fotos + sep + "img10.png", fotos + sep + "playa ñ.jpg"};
  struct Case {
    const char* name;
    int prefill;
    Strings named;
    Strings expected;  // added after the prefill
    ListNote note;     // folder compared by name
  };
  // With 30 listed, two of the folder's five files go in and three are counted as left out. The
  // folder's name is given only when a single folder was named, even if the other one was empty.
  // The note is present for a folder or for something left out; otherwise present is false,
  // although added still counts.
  const Case cases[] = {
      {"a folder", 0, {fotos}, FOTOS_IN_ORDER, {true, 5, 0, "Fotos"}},
      {"a folder ending in a separator", 0, {fotos + sep}, FOTOS_IN_ORDER, {true, 5, 0, "Fotos"}},
      {"30 listed: two fit", 30, {fotos}, {FOTOS_IN_ORDER[0], FOTOS_IN_ORDER[1]}, {true, 2, 3, "Fotos"}},
      {"32 listed: none fits", 32, {fotos}, {}, {true, 0, 5, "Fotos"}},
      {"an empty folder says so", 0, {empty}, {}, {true, 0, 0, "Vacía"}},
      {"a file and a folder",
       0,
       {loose, fotos},
       [&] {
         Strings all = {loose};
         all.insert(all.end(), FOTOS_IN_ORDER.begin(), FOTOS_IN_ORDER.end());
         return all;
       }(),
       {true, 6, 0, "Fotos"}},
      {"two folders: no one name", 0, {empty, fotos}, FOTOS_IN_ORDER, {true, 5, 0, ""}},
      {"files only: nothing to say",
       0,
       {loose, root + "/missing.txt"},
       {loose, root + "/missing.txt"},
       {false, 2, 0, ""}},
      {"files past the list's end are told", 31, {loose, loose, loose}, {loose}, {true, 1, 2, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list(c.prefill);
    std::vector<const char*> named;
    for (const std::string& p : c.named) named.push_back(p.c_str());
    add_named_paths(&list.session, named.data(), (int)named.size());
    EXPECT_EQ(list.added(c.prefill), c.expected);
    const ListNote& note = list.session.list_note;
    EXPECT_EQ(note.present, c.note.present);
    EXPECT_EQ(note.added, c.note.added);
    EXPECT_EQ(note.left_out, c.note.left_out);
    EXPECT_STREQ(note.folder, c.note.folder);
    // Each entry carries its size: the file's, or -1 for a path that names nothing.
    for (int i = c.prefill; i < list.session.file_count; i++) {
      const std::string path = list.session.files[i];
      // The path missing.txt is never written, suelto.txt holds the five bytes 12345, and a file
      // from the folder is as long as its name: playa ñ.jpg gives 12, as ñ takes two bytes.
      const int64_t expected = path.find("missing") != std::string::npos ? -1
                               : path == loose                           ? 5
                                                                         : (int64_t)name_of(path).size();
      EXPECT_EQ(list.session.file_sizes[i], expected) << path;
    }
  }
  remove_temp_folder(root);
}

TEST(NamedPaths, ADroppedUriListAndTheDialogTellWhatTheListCouldNotTake) {
  const std::string root = make_temp_folder("uris");
  write_file(root, "1.txt", "1");
  write_file(root, "2.txt", "22");
  // One place is left, index 31: the folder's 1.txt takes it with its size of one byte, and 2.txt
  // is the one left out.
  List list(31);
  std::string uris = "file://" + root + "\n";
  read_uri_list(&list.session, &uris[0]);
  EXPECT_EQ(list.added(31), Strings{root + path_separator() + "1.txt"});
  EXPECT_EQ(list.session.file_sizes[31], 1);
  EXPECT_TRUE(list.session.list_note.present);
  EXPECT_EQ(list.session.list_note.left_out, 1);
  EXPECT_STREQ(list.session.list_note.folder, name_of(root).c_str());

  // Five names for two places: 32 - 30 = 2 are added and 3 left out.
  List dialog(30);
  const std::u16string five = u"D:\\docs\0a\0b\0c\0d\0e\0\0"s;
  append_dialog_selection(&dialog.session, five.data(), five.size());
  EXPECT_EQ(dialog.session.list_note.present, true);
  EXPECT_EQ(dialog.session.list_note.added, 2);
  EXPECT_EQ(dialog.session.list_note.left_out, 3);
  const std::u16string two = u"D:\\docs\0a\0b\0\0"s;
  List roomy;
  append_dialog_selection(&roomy.session, two.data(), two.size());
  EXPECT_FALSE(roomy.session.list_note.present) << "all taken: nothing to tell";
  remove_temp_folder(root);
}
