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

std::string page(const char* page_template, const char* list, size_t cap = PAGE_SIZE, const char* section = "",
                 const UiText* text = &TEXT_EN) {
  std::vector<char> buf(cap + 1, 'Z');
  size_t len = build_index_page(buf.data(), cap, page_template, list, section, text);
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
    const char* section;  // "" while the PC does not receive
    const char* body;
  } cases[] = {
      {"{{TITLE}}|{{FILE_LIST}}|{{EXIT_BTN}}|{{DONATE_TEXT}}", "UP",
       "SERVER READY|LINKS|END SESSION|Support this project"},
      {"{{DONATE_TEXT}}{{TITLE}}{{TITLE}}", "UP", "Support this projectSERVER READYSERVER READY"},
      {"{{title}} {{ TITLE }} {{FILE_LIST {{}} {TITLE}", "UP", "{{title}} {{ TITLE }} {{FILE_LIST {{}} {TITLE}"},
      {"{{{TITLE}}}", "UP", "{SERVER READY}"},
      {"", "UP", ""},
      {"{{FILE_LIST}}{{UPLOAD}}|{{UPLOAD}}", "UP", "LINKSUP|UP"},
      {"{{FILE_LIST}}{{UPLOAD}}|{{UPLOAD}}", "", "LINKS|"},
      {"{{upload}}{{UPLOAD}", "UP", "{{upload}}{{UPLOAD}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(page(c.page_template, "LINKS", PAGE_SIZE, c.section), std::string(header) + c.body) << c.page_template;
  // Replacement texts are not scanned again.
  EXPECT_EQ(page("{{FILE_LIST}}", "{{TITLE}}"), std::string(header) + "{{TITLE}}");
  EXPECT_EQ(page("{{UPLOAD}}", "", PAGE_SIZE, "{{TITLE}}"), std::string(header) + "{{TITLE}}");
}

TEST(IndexPage, BuiltInPageWithoutTemplate) {
  EXPECT_EQ(page(nullptr, ""),
            std::string(INDEX_HEADER) +
                "<html><body style='background:#0f0f10;color:#fff;text-align:center;font-family:sans-serif;'>"
                "<h1>SERVER READY</h1><div></div><br><a href='/shutdown'>END SESSION</a></body></html>");
  EXPECT_EQ(strlen(INDEX_HEADER), 78u);
  // While the PC receives, the section follows the download links.
  EXPECT_EQ(page(nullptr, "LINKS", PAGE_SIZE, "<section>UP</section>"),
            std::string(INDEX_HEADER) +
                "<html><body style='background:#0f0f10;color:#fff;text-align:center;font-family:sans-serif;'>"
                "<h1>SERVER READY</h1><div>LINKS</div><section>UP</section><br><a href='/shutdown'>END SESSION</a>"
                "</body></html>");
}

TEST(IndexPage, AnOversizedTemplateIsCutAtThePage) {
  std::string huge(PAGE_SIZE * 2, 'x');
  std::string p = page(huge.c_str(), "");
  EXPECT_EQ(p.size(), (size_t)PAGE_SIZE - 1);
  std::string titles;
  for (int i = 0; i < 20000; i++) titles += "{{TITLE}}";
  EXPECT_EQ(page(titles.c_str(), "", 4096).size(), 4095u);
}

namespace {
std::string upload_section(const UiText* text, size_t cap = UPLOAD_SECTION_SIZE) {
  std::vector<char> buf(cap + 1, 'Z');
  size_t len = build_upload_section(buf.data(), cap, text);
  EXPECT_EQ(buf[cap], 'Z') << "wrote past the section";
  EXPECT_EQ(strlen(buf.data()), len);
  return std::string(buf.data(), len);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The page between the start of the upload section and its end, taken out.
std::string without_section(std::string page) {
  const size_t start = page.find("<section id=\"up\"");
  const size_t end = page.find("</section>");
  if (start == std::string::npos || end == std::string::npos || end < start) return page;
  return page.erase(start, end + strlen("</section>") - start);
}
}  // namespace

TEST(IndexPage, UploadSectionTakesSeveralFilesAndSpeaksThePagesLanguage) {
  struct Case {
    const UiText* text;
    std::vector<std::string> parts;  // each in the section, in this order
  } cases[] = {
      {&TEXT_ES,
       {"data-sent=\"Enviado\"", "data-sent-as=\"Enviado como %s\"",
        "data-off=\"La recepción está desactivada en el PC\"", "data-space=\"No hay espacio suficiente en el PC\"",
        "data-full=\"El disco del PC está lleno\"", "data-name=\"Este nombre de archivo no se puede usar\"",
        "data-lost=\"Se perdió la conexión\"", "data-failed=\"No se pudo enviar\"", "<h2>Enviar archivos al PC</h2>",
        ">Elegir archivos<input id=\"up-files\" type=\"file\" multiple></label>", ">Enviar</button>",
        "<ul id=\"up-list\"", "<script>", "</script></section>"}},
      {&TEXT_EN,
       {"data-sent=\"Sent\"", "data-sent-as=\"Sent as %s\"", "data-off=\"Receiving is turned off on the PC\"",
        "data-space=\"Not enough space on the PC\"", "data-full=\"The PC&#39;s disk is full\"",
        "data-name=\"This file name cannot be used\"", "data-lost=\"The connection was lost\"",
        "data-failed=\"Sending failed\"", "<h2>Send files to the PC</h2>",
        ">Choose files<input id=\"up-files\" type=\"file\" multiple></label>", ">Send</button>", "<ul id=\"up-list\"",
        "<script>", "</script></section>"}},
  };
  for (const Case& c : cases) {
    const std::string section = upload_section(c.text);
    EXPECT_EQ(section.rfind("<section id=\"up\" class=\"up\"", 0), 0u);
    size_t at = 0;
    for (const std::string& part : c.parts) {
      const size_t found = section.find(part, at);
      EXPECT_NE(found, std::string::npos) << part;
      if (found != std::string::npos) at = found + part.size();
    }
    EXPECT_EQ(at, section.size()) << "the section ends with its script";
    // The phone offers its camera too only without accept or capture; nothing is fetched.
    for (const char* absent : {"accept", "capture", "src=", "href", "url(", "@import", "http", "{{"})
      EXPECT_FALSE(contains(section, absent)) << absent;
    EXPECT_FALSE(contains(section, "The PC's")) << "a quote in a word is escaped";
  }
  // The script sends each file on its own, under its name as UTF-8 percent-encoded.
  const std::string section = upload_section(&TEXT_EN);
  // To the address of the page itself: the one that carries the receiving key.
  EXPECT_TRUE(contains(section, "x.open('PUT',location.pathname.replace(/\\/$/,'')+'/up/'+encodeURIComponent(j.file.name))"));
  EXPECT_TRUE(contains(section, "x.send(j.file)"));
  // A section that does not fit is cut, never written past.
  EXPECT_EQ(upload_section(&TEXT_EN, 100), section.substr(0, 99));
}

TEST(IndexPage, TheAnswerHasTheSectionOnlyWhileThePcReceives) {
  ShareSession session;
  session_clear(&session);
  ASSERT_EQ(session_alloc_files(&session), 0);
  ASSERT_EQ(session_add_path(&session, "C:\\docs\\report.pdf"), 0);
  for (const UiText* text : {&TEXT_ES, &TEXT_EN}) {
    size_t len = 0;
    session.receiving.store(0);
    char* off = build_index_answer(&session, text, true, &len);
    ASSERT_NE(off, nullptr);
    const std::string off_page(off, len);
    free(off);
    session.receiving.store(1);
    char* on = build_index_answer(&session, text, true, &len);
    ASSERT_NE(on, nullptr);
    const std::string on_page(on, len);
    free(on);
    char* keyless = build_index_answer(&session, text, false, &len);
    ASSERT_NE(keyless, nullptr);
    const std::string keyless_page(keyless, len);
    free(keyless);

    EXPECT_FALSE(contains(off_page, "<section")) << "no trace of it while off";
    EXPECT_FALSE(contains(off_page, "up-files"));
    EXPECT_TRUE(contains(on_page, upload_section(text)));
    // The section after the download link, and nothing else changed.
    EXPECT_LT(on_page.find("/dl/0"), on_page.find("<section id=\"up\""));
    EXPECT_EQ(without_section(on_page), off_page);
    // Asked for without the receiving key: no section, only the word to scan the code again.
    EXPECT_FALSE(contains(keyless_page, "up-files"));
    EXPECT_TRUE(contains(keyless_page, text->upload_scan_again));
  }
  session_free_files(&session);
}

// The shipped template: with receiving off the page is the page of the template without the
// placeholder, byte for byte; with it on, the section comes right after the file list.
TEST(IndexPage, TheShippedTemplatePlacesTheSectionAfterTheFileList) {
  char* shipped = read_text_file(FERRY_WEB_TEMPLATE, PAGE_SIZE);
  ASSERT_NE(shipped, nullptr) << FERRY_WEB_TEMPLATE;
  const std::string with_placeholder = shipped;
  free(shipped);
  std::string without = with_placeholder;
  const size_t at = without.find("{{UPLOAD}}");
  ASSERT_NE(at, std::string::npos);
  without.erase(at, strlen("{{UPLOAD}}"));
  EXPECT_EQ(without.find("{{UPLOAD}}"), std::string::npos) << "one section only";

  const char* links = "<a href='/dl/0' class='btn btn-download'>Download a.txt</a>";
  EXPECT_EQ(page(with_placeholder.c_str(), links), page(without.c_str(), links));
  const std::string section = upload_section(&TEXT_EN);
  const std::string on = page(with_placeholder.c_str(), links, PAGE_SIZE, section.c_str());
  EXPECT_TRUE(contains(on, std::string(links) + "</div>" + section + "\n")) << on;
  EXPECT_LT(on.find(section), on.find("<a class=\"btn btn-exit\""));
}
