#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "server/index_page.h"

namespace {
std::string file_list(std::vector<std::string> paths, const UiText* text, size_t cap = FILE_LIST_SIZE) {
  std::vector<char*> files;
  for (std::string& p : paths) files.push_back(&p[0]);
  std::vector<char> list(cap + 1, 'Z');
  size_t len = build_file_list(list.data(), cap, files.data(), (int)files.size(), text);
  EXPECT_EQ(list[cap], 'Z') << "wrote past the list";
  EXPECT_EQ(strlen(list.data()), len);
  return std::string(list.data(), len);
}

std::string page(const char* page_template, const char* list, size_t cap = PAGE_SIZE) {
  std::vector<char> buf(cap + 1, 'Z');
  size_t len = build_index_page(buf.data(), cap, page_template, list, &TEXT_EN);
  EXPECT_EQ(buf[cap], 'Z') << "wrote past the page";
  EXPECT_EQ(strlen(buf.data()), len);
  return std::string(buf.data(), len);
}
}  // namespace

TEST(IndexPage, LinksFollowOneAnotherInListOrder) {
  EXPECT_EQ(file_list({"C:\\docs\\report.pdf", "/home/ana/photo.jpg"}, &TEXT_EN),
            "<a href='/dl/0' class='btn btn-download'>Download report.pdf</a>"
            "<a href='/dl/1' class='btn btn-download'>Download photo.jpg</a>");
  EXPECT_EQ(file_list({"report.pdf"}, &TEXT_ES), "<a href='/dl/0' class='btn btn-download'>Descargar report.pdf</a>");
  EXPECT_EQ(file_list({}, &TEXT_EN), "");
}

TEST(IndexPage, NamesShowAsPlainText) {
  EXPECT_EQ(file_list({"Tom & Jerry.mp4", "<i>\"it's\".txt"}, &TEXT_EN),
            "<a href='/dl/0' class='btn btn-download'>Download Tom &amp; Jerry.mp4</a>"
            "<a href='/dl/1' class='btn btn-download'>Download &lt;i&gt;&quot;it&#39;s&quot;.txt</a>");
}

TEST(IndexPage, ALinkThatDoesNotFitEndsTheListWhole) {
  std::vector<std::string> paths(32, std::string(200, 'n') + ".bin");
  paths[1] = std::string(800, '&');  // 4,000 bytes once escaped
  std::string list = file_list(paths, &TEXT_EN, 4096);
  EXPECT_EQ(list.find("/dl/1'"), std::string::npos);
  EXPECT_NE(list.find("/dl/0'"), std::string::npos);
  EXPECT_EQ(list.size() >= 4 ? list.substr(list.size() - 4) : list, "</a>");
  std::string big = file_list(std::vector<std::string>(32, std::string(1000, 'x')), &TEXT_EN);
  EXPECT_LT(big.size(), (size_t)FILE_LIST_SIZE);
  EXPECT_EQ(big.substr(big.size() - 4), "</a>");
}

TEST(IndexPage, PlaceholdersAreFilledAnywhereAndOthersKept) {
  const char* header = INDEX_HEADER;
  struct Case {
    const char* page_template;
    const char* body;
  } cases[] = {
      {"{{TITLE}}|{{FILE_LIST}}|{{EXIT_BTN}}|{{DONATE_TEXT}}", "SERVER READY|LINKS|END SESSION|Support this project"},
      {"{{DONATE_TEXT}}{{TITLE}}{{TITLE}}", "Support this projectSERVER READYSERVER READY"},
      {"{{title}} {{ TITLE }} {{FILE_LIST {{}} {TITLE}", "{{title}} {{ TITLE }} {{FILE_LIST {{}} {TITLE}"},
      {"{{{TITLE}}}", "{SERVER READY}"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(page(c.page_template, "LINKS"), std::string(header) + c.body) << c.page_template;
  // Replacement texts are not scanned again.
  EXPECT_EQ(page("{{FILE_LIST}}", "{{TITLE}}"), std::string(header) + "{{TITLE}}");
}

TEST(IndexPage, BuiltInPageWithoutTemplate) {
  EXPECT_EQ(page(nullptr, ""),
            std::string(INDEX_HEADER) +
                "<html><body style='background:#0f0f10;color:#fff;text-align:center;font-family:sans-serif;'>"
                "<h1>SERVER READY</h1><div></div><br><a href='/shutdown'>END SESSION</a></body></html>");
  EXPECT_EQ(strlen(INDEX_HEADER), 78u);
}

TEST(IndexPage, AnOversizedTemplateIsCutAtThePage) {
  std::string huge(PAGE_SIZE * 2, 'x');
  std::string p = page(huge.c_str(), "");
  EXPECT_EQ(p.size(), (size_t)PAGE_SIZE - 1);
  std::string titles;
  for (int i = 0; i < 20000; i++) titles += "{{TITLE}}";
  EXPECT_EQ(page(titles.c_str(), "", 4096).size(), 4095u);
}
