#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "server/index_page.h"

namespace {
// The limits of a session as it starts.
const ServerLimits* default_limits() {
  static const ServerLimits limits = [] {
    static ShareSession session;
    session_clear(&session);
    return session.limits;
  }();
  return &limits;
}

std::string list_of(std::vector<ListedFile> files, const UiText* text, size_t cap = FILE_LIST_SIZE,
                    const ServerLimits* limits = default_limits()) {
  std::vector<char> list(cap + 1, 'Z');
  size_t len = build_file_list(list.data(), cap, files.data(), (int)files.size(), text, limits);
  EXPECT_EQ(list[cap], 'Z') << "wrote past the list";
  EXPECT_EQ(strlen(list.data()), len);
  return std::string(list.data(), len);
}

std::string file_list(const std::vector<std::string>& paths, const UiText* text, size_t cap = FILE_LIST_SIZE) {
  std::vector<ListedFile> files;
  for (const std::string& p : paths) files.push_back({p.c_str(), -1, false});
  return list_of(files, text, cap);
}

std::string page(const char* page_template, const char* list, size_t cap = PAGE_SIZE, const char* section = "",
                 const UiText* text = &TEXT_EN, const char* note = "") {
  std::vector<char> buf(cap + 1, 'Z');
  size_t len = build_index_page(buf.data(), cap, page_template, list, section, note, text);
  EXPECT_EQ(buf[cap], 'Z') << "wrote past the page";
  EXPECT_EQ(strlen(buf.data()), len);
  return std::string(buf.data(), len);
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += piece;
  return out;
}

// The download links of a list or page (under `base`, "" or "/r/<key>"), each from "<a " to its "</a>".
std::vector<std::string> links_of(const std::string& list, const std::string& base = "") {
  std::vector<std::string> links;
  const std::string head = "<a href='" + base + "/dl/";
  for (size_t at = list.find(head); at != std::string::npos; at = list.find(head, at)) {
    const size_t end = list.find("</a>", at) + 4;
    links.push_back(list.substr(at, end - at));
    at = end;
  }
  return links;
}

// What a link's text says: its word and name.
std::string shown_name(const std::string& link) {
  const size_t start = link.find("<span class='fn'>") + strlen("<span class='fn'>");
  return link.substr(start, link.find("</span>", start) - start);
}

std::vector<std::string> shown_names(const std::string& list, const std::string& base = "") {
  std::vector<std::string> names;
  for (const std::string& link : links_of(list, base)) names.push_back(shown_name(link));
  return names;
}

// Where the list's own style and marks end and its first link begins.
size_t style_length(const std::string& list) { return list.find("<a "); }

const char PICK_BAR[] = "<div id='fpick'";

// The list up to the chosen files' bar (all of it when it has none).
std::string before_bar(const std::string& list) { return list.substr(0, list.find(PICK_BAR)); }
}  // namespace

TEST(IndexPage, LinksFollowOneAnotherInListOrder) {
  const std::string list = file_list(std::vector<std::string>{"C:\\docs\\report.pdf", "/home/ana/photo.jpg"}, &TEXT_EN);
  EXPECT_EQ(shown_names(list), (std::vector<std::string>{"Download report.pdf", "Download photo.jpg"}));
  const std::vector<std::string> links = links_of(list);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].rfind("<a href='/dl/0' class='btn btn-download f' aria-label='Download report.pdf, ", 0), 0u);
  EXPECT_EQ(links[1].rfind("<a href='/dl/1' class='btn btn-download f' aria-label='Download photo.jpg, ", 0), 0u);
  const std::string links_part = before_bar(list);
  const std::string last_row = "<div class='fr'>" + links[1] + "</div>";
  EXPECT_EQ(links_part.substr(links_part.size() - last_row.size()), last_row) << "the bar follows the last row";
  EXPECT_NE(list.find(PICK_BAR), std::string::npos);
  EXPECT_EQ(shown_names(file_list({"report.pdf"}, &TEXT_ES)), std::vector<std::string>{"Descargar report.pdf"});
  EXPECT_EQ(file_list(std::vector<std::string>{}, &TEXT_EN), "") << "no style for no links";
}

// What a screen reader says for a link: the link's own words, the kind and the size, in one name
// that markup in the file's name cannot break out of; a size that is not known is not said.
TEST(IndexPage, ALinksAccessibleNameSaysTheFileItsKindAndItsSize) {
  struct Case {
    ListedFile file;
    const char* label;
  } cases[] = {
      {{"C:\\fotos\\foto.jpg", 3500000, true}, "Download foto.jpg, Picture, 3.5 MB"},
      {{"/home/ana/a'b<c>&.mp3", 12, false}, "Download a&#39;b&lt;c&gt;&amp;.mp3, Music, 12 B"},
      {{"notes.txt", -1, false}, "Download notes.txt, Document"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> links = links_of(list_of({c.file}, &TEXT_EN));
    ASSERT_EQ(links.size(), 1u) << c.file.path;
    EXPECT_EQ(
        links[0].rfind(std::string("<a href='/dl/0' class='btn btn-download f' aria-label='") + c.label + "'>", 0), 0u)
        << links[0];
  }
}

// A link as a phone shows it: the kind's mark (read out as the kind's word), the thumbnail over
// it for a picture that has one, the name, and under it the size.
TEST(IndexPage, ALinkCarriesItsKindItsThumbnailAndItsSize) {
  const std::vector<ListedFile> files = {{"C:\\docs\\report.pdf", 3500000, false}, {"D:\\f\\IMG_1.JPG", 2048, true}};
  const std::vector<std::string> links = links_of(list_of(files, &TEXT_ES));
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0],
            "<a href='/dl/0' class='btn btn-download f' aria-label='Descargar report.pdf, Documento, 3,5 MB'>"
            "<span class='fm k3' role='img' aria-label='Documento'>"
            "<svg><use href='#fk3'/></svg></span><span class='fx'><span class='fn'>Descargar report.pdf</span>"
            "<span class='fs'>3,5 MB</span></span></a>");
  EXPECT_EQ(
      links[1],
      "<a href='/dl/1' class='btn btn-download f' aria-label='Descargar IMG_1.JPG, Imagen, 2 kB'>"
      "<span class='fm k0 t' role='img' aria-label='Imagen'>"
      "<svg><use href='#fk0'/></svg><img data-t='/thumb/1' alt='' loading='lazy' onerror='ferryThumb(this)'>"
      "</span><span class='fx'><span class='fn'>Descargar IMG_1.JPG</span><span class='fs'>2 kB</span></span></a>");
  // Each kind's word in the page's language, and a mark whose shape the list defines.
  struct Case {
    const char* name;
    const char* english;
    const char* mark;
  } cases[] = {
      {"a.png", "Picture", "k0"},   {"a.mov", "Video", "k1"},   {"a.flac", "Music", "k2"},
      {"a.docx", "Document", "k3"}, {"a.zip", "Archive", "k4"}, {"a.apk", "File", "k5"},
  };
  for (const Case& c : cases) {
    const std::string list = list_of({{c.name, 1, false}}, &TEXT_EN);
    const std::string kind = std::string(c.mark).substr(1);
    EXPECT_NE(list.find("<span class='fm " + std::string(c.mark) + "' role='img' aria-label='" + c.english +
                        "'><svg><use href='#fk" + kind + "'/></svg></span>"),
              std::string::npos)
        << c.name;
    EXPECT_NE(list.find("<symbol id='fk" + kind + "'"), std::string::npos) << c.name;
    EXPECT_NE(list.find(".k" + kind + "{color:"), std::string::npos) << c.name;
  }
  // An unknown size shows none; nothing is fetched but the thumbnails.
  const std::string list = list_of({{"x.bin", -1, false}}, &TEXT_EN);
  EXPECT_NE(list.find("<span class='fs'></span>"), std::string::npos);
  for (const char* absent : {"<img", "url(", "@import", "http", "<link"})
    EXPECT_EQ(list.find(absent), std::string::npos) << absent;
}

TEST(IndexPage, NamesShowAsPlainText) {
  EXPECT_EQ(shown_names(file_list(std::vector<std::string>{"Tom & Jerry.mp4", "<i>\"it's\".txt"}, &TEXT_EN)),
            (std::vector<std::string>{"Download Tom &amp; Jerry.mp4", "Download &lt;i&gt;&quot;it&#39;s&quot;.txt"}));
}

TEST(IndexPage, ALinkThatDoesNotFitEndsTheListWithANotice) {
  std::vector<std::string> paths(32, std::string(200, 'n') + ".bin");
  paths[1] = std::string(800, '&');  // 4,000 bytes once escaped
  for (const UiText* text : {&TEXT_EN, &TEXT_ES}) {
    const std::string whole = file_list(paths, text);
    const size_t style = style_length(whole);
    std::string list = file_list(paths, text, style + 1024);
    EXPECT_EQ(list.find("/dl/1'"), std::string::npos);
    EXPECT_EQ(list.find("<a href='/dl/0'"), style);
    const std::string notice =
        text == &TEXT_EN ? "Files not listed on this page: 31" : "Archivos que no caben en la p\xC3\xA1gina: 31";
    EXPECT_EQ(list.substr(list.find("</a></div>") + 10), "<p class='not-listed'>" + notice + "</p>");
  }
  // The last link needs no room for the notice; one byte less and it says that one is missing.
  // The bar that takes chosen files goes first: a list without room for it is the links alone.
  const std::vector<std::string> two = {"a.txt", std::string(300, 'b')};
  const std::string with_bar = file_list(two, &TEXT_EN);
  EXPECT_EQ(file_list(two, &TEXT_EN, with_bar.size() + 1), with_bar);
  const std::string whole = before_bar(with_bar);
  EXPECT_EQ(file_list(two, &TEXT_EN, with_bar.size()), whole);
  EXPECT_EQ(file_list(two, &TEXT_EN, whole.size() + 1), whole);
  const std::string short_one = file_list(two, &TEXT_EN, whole.size());
  EXPECT_EQ(short_one.substr(short_one.find("</a></div>") + 10),
            "<p class='not-listed'>Files not listed on this page: 1</p>");
  EXPECT_EQ(shown_names(short_one), std::vector<std::string>{"Download a.txt"});
  EXPECT_EQ(file_list(two, &TEXT_EN, 8), "") << "not even the notice fits";
}

// The list holds every file whatever its name needs escaped: names as long as a file's can be,
// made of the characters whose escapes are longest, cut only past that length; each with its
// thumbnail and the longest size.
TEST(IndexPage, EveryFileHasItsLinkWhateverItsName) {
  for (const UiText* text : {&TEXT_EN, &TEXT_ES}) {
    EXPECT_LE(strlen(text->download), (size_t)LINK_WORD_LIMIT);
    for (const char* word : {text->kind_picture, text->kind_video, text->kind_music, text->kind_document,
                             text->kind_archive, text->kind_other})
      EXPECT_LE(strlen(word), (size_t)KIND_WORD_LIMIT);
  }
  struct Case {
    std::string name, shown;
  } cases[] = {
      {std::string(LINK_NAME_LIMIT, '&') + ".jpg", repeat("&amp;", LINK_NAME_LIMIT)},
      {std::string(LINK_NAME_LIMIT, '"'), repeat("&quot;", LINK_NAME_LIMIT)},
      {std::string(LINK_NAME_LIMIT + 200, '\''), repeat("&#39;", LINK_NAME_LIMIT)},
      {repeat("\xE2\x82\xAC", 256), repeat("\xE2\x82\xAC", 255)},  // 255 UTF-16 units, never half a character
      {repeat("\xF0\x9F\x98\x80", 200), repeat("\xF0\x9F\x98\x80", 191)},
  };
  for (const Case& c : cases) {
    const std::string path = "C:\\shared\\" + c.name;
    const std::vector<ListedFile> files(MAX_FILES, ListedFile{path.c_str(), INT64_MAX, true});
    const std::string list = list_of(files, &TEXT_ES);
    const std::vector<std::string> links = links_of(list);
    ASSERT_EQ(links.size(), (size_t)MAX_FILES) << c.name.substr(0, 8) << ": " << list.size() << " bytes";
    for (int i = 0; i < MAX_FILES; i++) {
      EXPECT_EQ(shown_name(links[i]), "Descargar " + c.shown) << i;
      EXPECT_NE(links[i].find("<img data-t='/thumb/" + std::to_string(i) + "'"), std::string::npos) << i;
    }
    EXPECT_EQ(list.find("not-listed"), std::string::npos);
  }
}

// The whole answer to "/" with 32 files named by long runs of "&": all 32 links on the page.
TEST(IndexPage, ThePageLinksEveryOneOfThirtyTwoFiles) {
  ShareSession session;
  session_clear(&session);
  ASSERT_EQ(session_alloc_files(&session), 0);
  for (int i = 0; i < MAX_FILES; i++)
    ASSERT_EQ(
        session_add_path(&session, ("D:\\" + std::string(LINK_NAME_LIMIT - 2, '&') + std::to_string(i + 10)).c_str()),
        0);
  session.receiving.store(1);
  snprintf(session.receive_key, sizeof session.receive_key, "k2k3k4k5k6");
  size_t len = 0;
  char* answer = build_index_answer(&session, &TEXT_EN, true, true, &len);
  ASSERT_NE(answer, nullptr);
  const std::string page(answer, len);
  free(answer);
  // Asked for under the key, every link keeps to it.
  const std::vector<std::string> names = shown_names(page, "/r/k2k3k4k5k6");
  ASSERT_EQ(names.size(), (size_t)MAX_FILES);
  for (int i = 0; i < MAX_FILES; i++)
    EXPECT_EQ(names[i], "Download " + repeat("&amp;", LINK_NAME_LIMIT - 2) + std::to_string(i + 10)) << i;
  EXPECT_EQ(page.find("not-listed"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 7), "</html>");
  session_free_files(&session);
}

// A template up to its limit, with every placeholder once, still gets every link and the upload
// section: the page is cut only when placeholders repeat, and then after a whole link.
TEST(IndexPage, ATemplateAtItsLimitGetsTheWholeList) {
  const std::string list = file_list(std::vector<std::string>(MAX_FILES, std::string(LINK_NAME_LIMIT, '"')), &TEXT_ES);
  const std::string section = std::string(UPLOAD_SECTION_SIZE - 1, 's');
  std::string page_template = "{{TITLE}}{{FILE_LIST}}{{UPLOAD}}{{EXIT_BTN}}{{DONATE_TEXT}}";
  page_template += std::string((size_t)TEMPLATE_LIMIT - page_template.size() - 3, 'x') + "END";
  const std::string full = page(page_template.c_str(), list.c_str(), PAGE_SIZE, section.c_str(), &TEXT_ES);
  EXPECT_EQ(full.substr(full.size() - 3), "END") << "the page was cut";
  EXPECT_NE(full.find(list + section), std::string::npos);

  const std::string three = file_list({"a", "b", "c"}, &TEXT_EN);
  const size_t one = three.find("</a></div>") + 10;
  const size_t cap = strlen(INDEX_HEADER) + one + 20 + 1;  // a link and a half
  EXPECT_EQ(page("{{FILE_LIST}}!", three.c_str(), cap), INDEX_HEADER + three.substr(0, one) + "!");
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
      {"<html lang=\"{{LANG}}\">", "", "<html lang=\"en\">"},
      {"{{lang}}{{LANG", "", "{{lang}}{{LANG"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(page(c.page_template, "LINKS", PAGE_SIZE, c.section), std::string(header) + c.body) << c.page_template;
  EXPECT_EQ(page("{{LANG}}", "", PAGE_SIZE, "", &TEXT_ES), std::string(header) + "es");
  // Replacement texts are not scanned again.
  EXPECT_EQ(page("{{FILE_LIST}}", "{{TITLE}}"), std::string(header) + "{{TITLE}}");
  EXPECT_EQ(page("{{UPLOAD}}", "", PAGE_SIZE, "{{TITLE}}"), std::string(header) + "{{TITLE}}");
}

TEST(IndexPage, BuiltInPageWithoutTemplate) {
  EXPECT_EQ(page(nullptr, ""),
            std::string(INDEX_HEADER) +
                "<html lang='en'><body style='background:#0f0f10;color:#fff;text-align:center;font-family:sans-serif;'>"
                "<h1>SERVER READY</h1><div id='ferry-all'></div><div id='ferry-files'></div><br><a "
                "href='/shutdown'>END SESSION</a>"
                "</body></html>");
  EXPECT_EQ(strlen(INDEX_HEADER), 108u);
  // While the PC receives, the section comes before the download links: what the person does first.
  EXPECT_EQ(page(nullptr, "LINKS", PAGE_SIZE, "<section>UP</section>", &TEXT_ES),
            std::string(INDEX_HEADER) +
                "<html lang='es'><body style='background:#0f0f10;color:#fff;text-align:center;font-family:sans-serif;'>"
                "<h1>SERVIDOR LISTO</h1><section>UP</section><div id='ferry-all'></div><div "
                "id='ferry-files'>LINKS</div><br><a href='/shutdown'>TERMINAR "
                "SESI\xC3\x93N</a></body></html>");
}

// A thumbnail not made yet is asked for again after the server's wait, a step longer each time up
// to the most: both reach the script on its tag, with the size a thumbnail is shown at and the
// most pixels to each of it that the script asks for.
TEST(IndexPage, TheThumbnailsScriptWaitsAsTheServerSays) {
  EXPECT_EQ(default_limits()->thumb_retry_ms, 300);
  EXPECT_EQ(default_limits()->thumb_retry_most_ms, 2000);
  ServerLimits limits = *default_limits();
  limits.thumb_retry_ms = 40;
  limits.thumb_retry_most_ms = 900;
  const std::string list = list_of({{"a.jpg", 1, true}}, &TEXT_EN, FILE_LIST_SIZE, &limits);
  EXPECT_NE(list.find("<script id='fthumb' data-retry=\"40\" data-most=\"900\" data-px=\"96\" data-dpr=\"3\">"),
            std::string::npos);
  EXPECT_NE(list.find("function ferryThumb(i){var d=document.getElementById('fthumb').dataset,"), std::string::npos);
  EXPECT_NE(list.find("Math.min(d.retry*(n+1),+d.most)"), std::string::npos);
}

// The built-in page is filled as a template is: a list that does not fit is cut after a whole
// link on either page, and each names its language.
TEST(IndexPage, TheBuiltInPageAndATemplateAreBuiltAlike) {
  const std::string three = file_list({"a", "b", "c"}, &TEXT_EN);
  const size_t one = three.find("</a></div>") + 10;
  const std::string built_in = page(nullptr, three.c_str());
  const std::string around = built_in.substr(0, built_in.find(three));
  const std::string after = built_in.substr(built_in.find(three) + three.size());
  const size_t cap = built_in.size() - three.size() + one + 20 + 1;  // one link and a little of the next
  EXPECT_EQ(page(nullptr, three.c_str(), cap), (around + three.substr(0, one) + after).substr(0, cap - 1));
  EXPECT_EQ(page("{{FILE_LIST}}!", three.c_str(), strlen(INDEX_HEADER) + one + 20 + 1),
            INDEX_HEADER + three.substr(0, one) + "!");
  for (const UiText* text : {&TEXT_EN, &TEXT_ES}) {
    const std::string lang = std::string("lang='") + text->page_language + "'";
    EXPECT_NE(page(nullptr, "", PAGE_SIZE, "", text).find("<html " + lang + "><body"), std::string::npos) << lang;
    EXPECT_NE(page("<html lang='{{LANG}}'>", "", PAGE_SIZE, "", text).find(lang), std::string::npos) << lang;
  }
}

TEST(IndexPage, AnOversizedTemplateIsCutAtThePage) {
  std::string huge(PAGE_SIZE * 2, 'x');
  std::string p = page(huge.c_str(), "");
  EXPECT_EQ(p.size(), (size_t)PAGE_SIZE - 1);
  std::string titles;
  for (int i = 0; i < 20000; i++) titles += "{{TITLE}}";
  EXPECT_EQ(page(titles.c_str(), "", 4096).size(), 4095u);
  // The cut lands on a whole character: "ñ" is two bytes.
  const std::string enes = repeat("ñ", 4096);
  const size_t room = 4095 - strlen(INDEX_HEADER);
  EXPECT_EQ(page(enes.c_str(), "", 4096), INDEX_HEADER + enes.substr(0, room - room % 2));
  EXPECT_EQ(page(("x" + enes).c_str(), "", 4096), INDEX_HEADER + ("x" + enes).substr(0, room - (room + 1) % 2));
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
// The page without the keyed page's sending parts: the upload section and the text box after it,
// with its script.
// The keyed page's text box and upload section, one after the other, taken out.
std::string without_section(std::string page) {
  const size_t start = page.find("<form id=\"tx-send\"");
  const std::string last = "</script></section>";
  const size_t end = page.find(last, page.find("<section id=\"up\""));
  if (start == std::string::npos || end == std::string::npos) return page;
  return page.erase(start, end + last.size() - start);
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
        "data-lost=\"Se perdió la conexión\"", "data-failed=\"No se pudo enviar\"", "data-percent=\"%d %%\"",
        "data-mark=\",\"", "<h2>Enviar archivos al PC</h2>",
        ">Elegir archivos<input id=\"up-files\" type=\"file\" multiple></label>", ">Enviar</button>",
        "<ul id=\"up-list\"", "<script>", "</script></section>"}},
      {&TEXT_EN,
       {"data-sent=\"Sent\"", "data-sent-as=\"Sent as %s\"", "data-off=\"Receiving is turned off on the PC\"",
        "data-space=\"Not enough space on the PC\"", "data-full=\"The PC&#39;s disk is full\"",
        "data-name=\"This file name cannot be used\"", "data-lost=\"The connection was lost\"",
        "data-failed=\"Sending failed\"", "data-percent=\"%d%%\"", "data-mark=\".\"", "<h2>Send files to the PC</h2>",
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
  EXPECT_TRUE(
      contains(section, "x.open('PUT',location.pathname.replace(/\\/$/,'')+'/up/'+encodeURIComponent(j.file.name))"));
  EXPECT_TRUE(contains(section, "x.send(j.file)"));
  // While it runs, its row tells its percent and speed in the page's words.
  EXPECT_TRUE(contains(section, "j.state.textContent=percent(e.loaded,e.total)+' \\u00b7 '+speed("));
  EXPECT_TRUE(contains(section, "d.percent.replace('%d',Math.floor(100*n/t)).replace('%%','%')"));
  EXPECT_TRUE(contains(section, ".replace('.',d.mark)+' MB/s'"));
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
    char* off = build_index_answer(&session, text, true, false, &len);
    ASSERT_NE(off, nullptr);
    const std::string off_page(off, len);
    free(off);
    session.receiving.store(1);
    char* on = build_index_answer(&session, text, true, false, &len);
    ASSERT_NE(on, nullptr);
    const std::string on_page(on, len);
    free(on);
    char* keyless = build_index_answer(&session, text, false, false, &len);
    ASSERT_NE(keyless, nullptr);
    const std::string keyless_page(keyless, len);
    free(keyless);

    EXPECT_FALSE(contains(off_page, "<section id=\"up\"")) << "no trace of it while off";
    EXPECT_FALSE(contains(off_page, "up-files"));
    EXPECT_FALSE(contains(off_page, "tx-input"));
    EXPECT_TRUE(contains(on_page, upload_section(text)));
    // The text box, then the section, before the download link, and nothing else changed.
    EXPECT_LT(on_page.find("<form id=\"tx-send\""), on_page.find("<section id=\"up\""));
    EXPECT_LT(on_page.find("<section id=\"up\""), on_page.find("/dl/0"));
    EXPECT_EQ(without_section(on_page), off_page);
    // Asked for without the receiving key: no section, only the word to scan the code again.
    EXPECT_FALSE(contains(keyless_page, "up-files"));
    EXPECT_FALSE(contains(keyless_page, "tx-input"));
    EXPECT_TRUE(contains(keyless_page, text->upload_scan_again));
  }
  session_free_files(&session);
}

TEST(IndexPage, ASessionWithNoFilesAndReceivingOffSaysSoInOneLine) {
  ShareSession session;
  session_clear(&session);
  ASSERT_EQ(session_alloc_files(&session), 0);
  auto answer = [&](const UiText* text, bool keyed = true) {
    size_t len = 0;
    char* built = build_index_answer(&session, text, keyed, false, &len);
    EXPECT_NE(built, nullptr);
    std::string out = built ? std::string(built, len) : "";
    free(built);
    return out;
  };
  struct Case {
    const UiText* text;
    const char* line;
  } cases[] = {
      {&TEXT_ES, "<p class='nothing'>No hay archivos para descargar y la recepción está desactivada en el PC</p>"},
      {&TEXT_EN, "<p class='nothing'>No files to download, and receiving is turned off on the PC</p>"},
  };
  for (const Case& c : cases) {
    session.receiving.store(0);
    EXPECT_TRUE(contains(answer(c.text), c.line)) << c.line;
    EXPECT_TRUE(contains(answer(c.text, false), c.line)) << "with or without the key";
    session.receiving.store(1);
    const std::string receiving = answer(c.text);
    EXPECT_FALSE(contains(receiving, "class='nothing'")) << "the section is there to send files";
    EXPECT_TRUE(contains(receiving, "<section id=\"up\""));
    const std::string keyless = answer(c.text, false);
    EXPECT_FALSE(contains(keyless, "class='nothing'")) << "scanning the code again lets it send files";
    EXPECT_TRUE(contains(keyless, c.text->upload_scan_again));
  }
  session.receiving.store(0);
  ASSERT_EQ(session_add_path(&session, "C:\\docs\\report.pdf"), 0);
  const std::string with_a_file = answer(&TEXT_EN);
  EXPECT_FALSE(contains(with_a_file, "class='nothing'"));
  EXPECT_TRUE(contains(with_a_file, "/dl/0"));
  session_free_files(&session);
}

// The shipped template: with receiving off the page is the page of the template without the
// placeholder, byte for byte; with it on, the section comes right after the file list.
TEST(IndexPage, TheShippedTemplatePlacesTheSectionBeforeTheFileList) {
  char* shipped = read_text_file(FERRY_WEB_TEMPLATE, PAGE_SIZE);
  ASSERT_NE(shipped, nullptr) << FERRY_WEB_TEMPLATE;
  const std::string with_placeholder = shipped;
  free(shipped);
  std::string without = with_placeholder;
  const size_t at = without.find("{{UPLOAD}}");
  ASSERT_NE(at, std::string::npos);
  without.erase(at, strlen("{{UPLOAD}}"));
  EXPECT_EQ(without.find("{{UPLOAD}}"), std::string::npos) << "one section only";

  const std::string list = file_list({"a.txt"}, &TEXT_EN);
  const char* links = list.c_str();
  EXPECT_EQ(page(with_placeholder.c_str(), links), page(without.c_str(), links));
  const std::string section = upload_section(&TEXT_EN);
  const std::string on = page(with_placeholder.c_str(), links, PAGE_SIZE, section.c_str());
  // Its html lang is the page's language.
  EXPECT_TRUE(contains(on, "<html lang=\"en\">"));
  EXPECT_TRUE(contains(page(with_placeholder.c_str(), links, PAGE_SIZE, "", &TEXT_ES), "<html lang=\"es\">"));
  EXPECT_TRUE(contains(on, section + "\n  <div class=\"files\" id=\"ferry-files\">")) << on;
  EXPECT_LT(on.find(section), on.find(links));
}

TEST(IndexPage, ChromeMayAskForAnyFileItDoesNotExempt) {
  struct Case {
    std::vector<std::string> files;
    bool asks;
  } cases[] = {
      {{"a.pdf"}, true},
      {{"C:\\f\\a.jpg", "b.JPEG", "c.png", "d.mp4", "e.txt"}, false},
      {{"a.jpg", "b.zip"}, true},
      {{"README"}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    std::vector<char*> files;
    for (const std::string& f : c.files) files.push_back((char*)f.c_str());
    EXPECT_EQ(chrome_may_ask(true, files.data(), (int)files.size()), c.asks) << c.files.size();
    EXPECT_FALSE(chrome_may_ask(false, files.data(), (int)files.size())) << "only Chromium asks";
  }
}

// The note reaches a page asked for by Chromium that offers a file it asks about, in the page's
// language, under the links: in the shipped template, the built-in page and any template with
// the placeholder; a template without it still gets its links.
TEST(IndexPage, TheChromeNoteStandsUnderTheLinksOfAChromiumPage) {
  ShareSession session;
  session_clear(&session);
  ASSERT_EQ(session_alloc_files(&session), 0);
  auto answer = [&](const UiText* text, bool chromium) {
    size_t len = 0;
    char* built = build_index_answer(&session, text, false, chromium, &len);
    EXPECT_NE(built, nullptr);
    std::string out = built ? std::string(built, len) : "";
    free(built);
    return out;
  };
  const std::string english =
      "<p class='keep'>Chrome may say a file can&#39;t be downloaded securely: choose Keep. It comes straight from "
      "this PC.</p>";
  const std::string spanish =
      "<p class='keep'>Chrome puede decir que un archivo no se puede descargar de forma segura: elige Conservar. "
      "Viene directamente de este PC.</p>";
  ASSERT_EQ(session_add_path(&session, "C:\\f\\foto.jpg", 100), 0);
  for (bool chromium : {false, true}) EXPECT_FALSE(contains(answer(&TEXT_EN, chromium), "class='keep'")) << chromium;
  ASSERT_EQ(session_add_path(&session, "C:\\f\\informe.pdf", 200), 0);
  EXPECT_FALSE(contains(answer(&TEXT_EN, false), "class='keep'")) << "another browser";
  const std::string en = answer(&TEXT_EN, true), es = answer(&TEXT_ES, true);
  EXPECT_TRUE(contains(en, english));
  EXPECT_TRUE(contains(es, spanish));
  // Its place: where the archive's button is (none for files not there), before the links it speaks of.
  EXPECT_TRUE(contains(en, english + "<div id='ferry-files'><style>")) << en;
  EXPECT_LT(en.find(english), en.find("btn-exit"));
  session_free_files(&session);

  EXPECT_EQ(page(nullptr, "LINKS", PAGE_SIZE, "<section>UP</section>", &TEXT_EN, "NOTE"),
            std::string(INDEX_HEADER) +
                "<html lang='en'><body style='background:#0f0f10;color:#fff;text-align:center;font-family:sans-serif;'>"
                "<h1>SERVER READY</h1><section>UP</section><div id='ferry-all'></div>NOTE<div "
                "id='ferry-files'>LINKS</div><br><a href='/shutdown'>END SESSION</a>"
                "</body></html>");
  EXPECT_EQ(page("{{FILE_LIST}}|{{CHROME_NOTE}}", "LINKS", PAGE_SIZE, "", &TEXT_EN, "NOTE"),
            std::string(INDEX_HEADER) + "LINKS|NOTE");
  EXPECT_EQ(page("{{FILE_LIST}}|{{CHROME_NOTE}}", "LINKS"), std::string(INDEX_HEADER) + "LINKS|");
  // An older template knows no note: its page has the links, their sizes and kinds, and no note.
  const std::string list = list_of({{"C:\\f\\informe.pdf", 1500, false}}, &TEXT_EN);
  const std::string older = page("<h1>{{TITLE}}</h1><div>{{FILE_LIST}}</div>{{EXIT_BTN}}", list.c_str(), PAGE_SIZE, "",
                                 &TEXT_EN, english.c_str());
  EXPECT_EQ(older, std::string(INDEX_HEADER) + "<h1>SERVER READY</h1><div>" + list + "</div>END SESSION");
  EXPECT_TRUE(contains(list, "<span class='fs'>1 kB</span>"));
  EXPECT_TRUE(contains(list, "aria-label='Document'"));
}
