// Files that share a name but for case, told apart on the page by the folder each comes from.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "server/file_twins.h"
#include "server/index_page.h"

namespace {
std::vector<std::string> folders_of(const std::vector<const char*>& paths, size_t cap = 64) {
  std::vector<std::string> out;
  for (size_t i = 0; i < paths.size(); i++) {
    std::vector<char> folder(cap + 1, 'Z');
    const size_t len = twin_folder(paths.data(), (int)paths.size(), (int)i, folder.data(), cap);
    EXPECT_EQ(folder[cap], 'Z') << "wrote past the folder";
    EXPECT_EQ(strlen(folder.data()), len);
    out.push_back(folder.data());
  }
  return out;
}
}  // namespace

TEST(FileTwins, NamesAreTheSameButForCaseAsWindowsFoldsIt) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"foto.jpg", "foto.jpg", true},
      {"foto.jpg", "FOTO.JPG", true},
      {"ni\xC3\xB1o.txt", "NI\xC3\x91O.TXT", true},              // ñ, Ñ
      {"\xC3\xA9t\xC3\xA9.png", "\xC3\x89T\xC3\x89.png", true},  // é, É
      {"\xC5\x82\xC3\xB3"
       "d\xC5\xBA",
       "\xC5\x81\xC3\x93"
       "D\xC5\xB9",
       true},                                          // łódź, ŁÓDŹ: odd and even pairs
      {"\xCE\xB1", "\xCE\x91", true},                  // α, Α
      {"\xD0\xB4\xD1\x91", "\xD0\x94\xD0\x81", true},  // дё, ДЁ
      {"foto.jpg", "foto.jpeg", false},
      {"foto.jpg", "foto.jp", false},
      {"\xC3\x97", "\xC3\xB7", false},  // × and ÷ are no letters
      {"a\xFF", "A\xFF", true},         // a byte that is not UTF-8 compares as itself
      {"a\xFF", "a\xFE", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(same_name_but_case(c.a, strlen(c.a), c.b, strlen(c.b)), c.same) << c.a << " / " << c.b;
}

TEST(FileTwins, EachTwinShowsTheEndOfItsFolderThatTellsItApart) {
  struct Case {
    std::vector<const char*> paths;
    std::vector<std::string> folders;
  } cases[] = {
      {{"C:\\Users\\ana\\Vacaciones\\foto.jpg", "C:\\Users\\ana\\Escritorio\\FOTO.JPG", "C:\\x\\otra.jpg"},
       {"Vacaciones", "Escritorio", ""}},
      {{"C:\\2023\\Vacaciones\\foto.jpg", "D:\\2024\\Vacaciones\\foto.jpg"}, {"2023\\Vacaciones", "2024\\Vacaciones"}},
      {{"/home/ana/a/Fotos/foto.jpg", "/home/ana/b/fotos/foto.jpg", "/home/ana/a/Otras/foto.jpg"},
       {"a/Fotos", "b/fotos", "Otras"}},
      // One folder ends with all of the other: the shorter shows itself whole.
      {{"D:\\Fotos\\foto.jpg", "D:\\viejo\\D:\\Fotos\\foto.jpg"}, {"D:\\Fotos", "viejo\\D:\\Fotos"}},
      // The same file named twice: nothing tells them apart, so the whole folder shows.
      {{"C:\\a\\Fotos\\foto.jpg", "c:/A/fotos/FOTO.jpg"}, {"C:\\a\\Fotos", "c:/A/fotos"}},
      {{"foto.jpg", "C:\\x\\foto.jpg"}, {"", "x"}},  // no folder to show
      {{"a.txt", "b.txt"}, {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(folders_of(c.paths), c.folders) << c.paths[0];
  // Too long for the row: its end, from a whole character.
  const std::string deep = "C:\\" + std::string(30, 'x') + "\\\xC3\xB1" + std::string(20, 'y') + "\\foto.jpg";
  const std::string other = "C:\\" + std::string(30, 'x') + "\\\xC3\xB1" + std::string(20, 'z') + "\\foto.jpg";
  EXPECT_EQ(folders_of({deep.c_str(), other.c_str()}, 21)[0], std::string(20, 'y'));
  EXPECT_EQ(folders_of({deep.c_str(), other.c_str()}, 22)[0], std::string(20, 'y'));
  EXPECT_EQ(folders_of({deep.c_str(), other.c_str()}, 23)[0], "\xC3\xB1" + std::string(20, 'y'));
}

// On the page a twin's row shows its folder under its name, and says it after the name.
TEST(FileTwins, APagesTwinRowsShowTheirFolders) {
  static ShareSession session;
  session_clear(&session);
  const std::vector<ListedFile> files = {{"C:\\Users\\ana\\Vacaciones\\foto.jpg", 2000, false, 0},
                                         {"C:\\Users\\ana\\notas.txt", 10, false, 1},
                                         {"C:\\Users\\ana\\Escritorio\\Foto.jpg", 3000, false, 3}};
  std::vector<char> list(FILE_LIST_SIZE);
  const size_t len = build_file_list(list.data(), list.size(), files.data(), 3, &TEXT_EN, &session.limits);
  const std::string out(list.data(), len);
  EXPECT_NE(out.find("<a href='/dl/0' class='btn btn-download f' aria-label='Download foto.jpg, Vacaciones, Picture, "
                     "2 kB'>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<span class='fn'>Download foto.jpg</span><span class='fd'>Vacaciones</span>"
                     "<span class='fs'>2 kB</span>"),
            std::string::npos);
  EXPECT_NE(out.find("<a href='/dl/3' class='btn btn-download f' aria-label='Download Foto.jpg, Escritorio, "),
            std::string::npos)
      << "its entry, not its place";
  EXPECT_NE(out.find("<span class='fn'>Download Foto.jpg</span><span class='fd'>Escritorio</span>"), std::string::npos);
  EXPECT_NE(out.find("<span class='fn'>Download notas.txt</span><span class='fs'>"), std::string::npos)
      << "a name without a twin shows no folder";
  // The bar for chosen files knows each entry's size and bytes in the archive.
  EXPECT_NE(out.find(" data-sizes='0:2000:2126 1:10:138 3:3000:3126'"), std::string::npos) << out;
}
