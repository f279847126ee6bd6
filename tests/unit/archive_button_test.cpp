// The page's "download all" button and where the page puts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/archive_button.h"
#include "server/index_page.h"
#include "test_support.h"

namespace {
// Builds the button from a session that is never started, and the page from plain marker strings,
// so each is checked without a connection. button_for takes names and contents in turn, where the
// content "<missing>" makes a listed file that is not there, and also checks that the returned
// length matches the text. page passes a null template for the built-in page, or a template whose
// placeholders are to be filled.
std::string button_for(const std::vector<std::string>& names_and_contents, const UiText* text) {
  TestServer server(names_and_contents);  // the session and its files; never started
  char out[ARCHIVE_BUTTON_SIZE];
  size_t len = build_archive_button(out, sizeof out, &server.session, text);
  EXPECT_EQ(len, strlen(out));
  return out;
}

std::string page(const char* page_template, const char* button) {
  std::vector<char> buf(PAGE_SIZE);
  size_t len = build_index_page(buf.data(), buf.size(), page_template, "LINKS", "", "", &TEXT_EN, button);
  return std::string(buf.data(), len);
}
}  // namespace

TEST(ArchiveButton, OnlyWithTwoFilesThereAndTellsTheirCountAndSize) {
  EXPECT_EQ(button_for({}, &TEXT_EN), "");
  EXPECT_EQ(button_for({"a.txt", "hello"}, &TEXT_EN), "");
  EXPECT_EQ(button_for({"a.txt", "hello", "gone.txt", "<missing>"}, &TEXT_EN), "") << "one file is there";
  const std::string big(1500000, 'x');
  // Two members: headers 30 + 5 + 9 each, descriptors 16, central entries 46 + 5 + 9, the end 22.
  EXPECT_EQ(button_for({"a.txt", "hello", "b.bin", big, "c.txt", "<missing>"}, &TEXT_EN),
            "<a href='/all/2%20files%20from%20FerryLink.zip' class='btn btn-download btn-all'"
            " aria-label='Download all (2 files), 1.5 MB'>"
            "Download all (2 files) <span class='size'>1.5 MB</span></a>");
  // The size is the whole archive's, not the files' 7 bytes: 88 of local headers, 32 of
  // descriptors, 120 of central entries and 22 at the end make 262, and 7 more give 269.
  EXPECT_EQ(button_for({"a.txt", "hello", "b.txt", "hi"}, &TEXT_ES),
            "<a href='/all/2%20archivos%20de%20FerryLink.zip' class='btn btn-download btn-all'"
            " aria-label='Descargar todo (2 archivos), 269 B'>"
            "Descargar todo (2 archivos) <span class='size'>269 B</span></a>");
}

TEST(ArchiveButton, ThePagePutsItFirstOrWhereTheTemplateSays) {
  EXPECT_NE(page(nullptr, "BUTTON")
                .find("<h1>SERVER READY</h1><div id='ferry-all'>BUTTON</div><div id='ferry-files'>LINKS</div>"),
            std::string::npos);
  // An empty button, as with fewer than two files, must leave no empty ferry-all block behind.
  EXPECT_EQ(page(nullptr, ""), page(nullptr, nullptr));
  EXPECT_NE(page("<p>{{DOWNLOAD_ALL}}</p>{{FILE_LIST}}", "BUTTON").find("<p>BUTTON</p>LINKS"), std::string::npos);
  // A template without the placeholder is the page it always was, its links in place.
  EXPECT_NE(page("<div>{{FILE_LIST}}</div>", "BUTTON").find("<div>LINKS</div>"), std::string::npos);
  // Without its placeholder the button is dropped, not added somewhere else.
  EXPECT_EQ(page("<div>{{FILE_LIST}}</div>", "BUTTON").find("BUTTON"), std::string::npos);
}
