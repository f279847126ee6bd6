// The page template beside the executable, read for each page as FerryLink reads it. This program
// is built into a folder of its own, so its web/index.html belongs to no other test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "server/listener.h"
#include "test_support.h"

namespace fs = std::filesystem;

TEST(Template, OnlyARegularFileWithTextIsUsed) {
  char exe_folder[1024];
  ASSERT_EQ(executable_folder(exe_folder, sizeof exe_folder), 0);
  std::string web = std::string(exe_folder) + "/web", index = web + "/index.html";
  std::error_code ec;
  fs::remove_all(fs::u8path(web), ec);
  fs::create_directories(fs::u8path(web));
  TestServer server({"a.txt", "hello"});
  ASSERT_EQ(server.start(), 0);
  auto page = [&] { return body_of(get(server.session.port, "/", "Accept-Language: en\r\n")); };
  // The list begins with its style and ends with the one link, its name and size.
  const std::string link_end = "<span class='fn'>Download a.txt</span><span class='fs'>5 B</span></span></a></div>";
  auto is_built_in = [&](const std::string& body) {
    return body.rfind("<html lang='en'><body style='background:#0f0f10;color:#fff;", 0) == 0 &&
           body.find("<h1>SERVER READY</h1><style>.tx{") != std::string::npos &&
           body.find("</script><div id='ferry-all'></div><div id='ferry-files'><style>") != std::string::npos &&
           body.find(link_end + "</div>") != std::string::npos;
  };

  write_file(web, "index.html", "<p>{{TITLE}}</p>{{FILE_LIST}}");
  const std::string templated = page();
  EXPECT_EQ(templated.rfind("<p>SERVER READY</p><style>", 0), 0u) << templated;
  EXPECT_EQ(templated.substr(templated.size() - link_end.size()), link_end);
  write_file(web, "index.html", "");
  EXPECT_TRUE(is_built_in(page()));
  fs::remove(fs::u8path(index));
  fs::create_directory(fs::u8path(index));
  EXPECT_TRUE(is_built_in(page()));
  fs::remove(fs::u8path(index));
#ifndef _WIN32
  {
    // Let go only long after the client gave up, so that a stuck server thread fails the test
    // and can still be stopped.
    TestFifo fifo(index, 15000);
    EXPECT_TRUE(is_built_in(page()));
    EXPECT_EQ(body_of(get(server.session.port, "/dl/0")), "hello");
    stop_server(&server.session);
  }
#endif
  fs::remove_all(fs::u8path(web), ec);
}

// The server keeps each page it built; the template is looked at for every page all the same.
TEST(Template, AnEditShowsOnTheNextPage) {
  char exe_folder[1024];
  ASSERT_EQ(executable_folder(exe_folder, sizeof exe_folder), 0);
  std::string web = std::string(exe_folder) + "/web";
  std::error_code ec;
  fs::remove_all(fs::u8path(web), ec);
  fs::create_directories(fs::u8path(web));
  TestServer server({"a.txt", "hello"});
  ASSERT_EQ(server.start(), 0);
  auto page = [&] { return body_of(get(server.session.port, "/", "Accept-Language: en\r\n")); };
  // Each edit keeps the size: only the write time tells them apart. The system's clock for file
  // times moves in steps of some milliseconds, so each edit is dated a second after the last.
  const auto first_written = fs::file_time_type::clock::now();
  int edits = 0;
  for (const char* words : {"<p>one</p>{{FILE_LIST}}", "<p>two</p>{{FILE_LIST}}", "<p>one</p>{{FILE_LIST}}"}) {
    fs::last_write_time(fs::u8path(write_file(web, "index.html", words)),
                        first_written + std::chrono::seconds(++edits));
    for (int again = 0; again < 2; again++)
      EXPECT_EQ(page().rfind(std::string(words, 10), 0), 0u) << words << (again ? ", asked again" : "");
  }
  fs::remove_all(fs::u8path(web), ec);
  EXPECT_NE(page().find("<h1>SERVER READY</h1>"), std::string::npos) << "the template taken away";
}
