// The archive of the files chosen on the page: "/all/<name>?f=<entries>" holds exactly those
// files, in the list's order, with everything the archive of every file has; a set that names an
// entry the list does not hold is not found.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/crc32.h"
#include "server/request.h"
#include "server/route.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;

TEST(ChosenArchive, TheQueryNamesASetOfEntries) {
  struct Case {
    std::string target;
    uint64_t chosen;
    bool unreadable;
  } cases[] = {
      {"/all", 0, false},
      {"/all/x.zip", 0, false},
      {"/all/x.zip?f=0,3,7", 1 | 1 << 3 | 1 << 7, false},
      {"/all/x.zip?f=7,0,3", 1 | 1 << 3 | 1 << 7, false},  // a set: the order asked is not kept
      {"/all/x.zip?f=2,2", 1 << 2, false},
      {"/all/x.zip?f=1%2C4%2c5", 1 << 1 | 1 << 4 | 1 << 5, false},
      {"/all/x.zip?s=k7m2p9qx&f=31", 1ull << 31, false},  // beside other parameters
      {"/all/x.zip?f=0,1&s=k7m2p9qx", 3, false},
      {"/all/x.zip?ff=1&f=2", 1 << 2, false},
      {"/all/x.zip?f=", 0, true},
      {"/all/x.zip?f=32", 0, true},  // past the list's last entry
      {"/all/x.zip?f=-1", 0, true},
      {"/all/x.zip?f=1,", 0, true},
      {"/all/x.zip?f=1;2", 0, true},
      {"/all/x.zip?f=99999999999999999999", 0, true},
  };
  for (const Case& c : cases) {
    ParsedHead parsed("GET " + c.target + " HTTP/1.1\r\n\r\n");
    RouteMatch match;
    match_route(&parsed.head, &match);
    EXPECT_EQ(match.route, ROUTE_ARCHIVE) << c.target;
    EXPECT_EQ(match.chosen_unreadable, c.unreadable) << c.target;
    if (!c.unreadable) {
      EXPECT_EQ(match.chosen, c.chosen) << c.target;
    }
  }
}

struct Fetched {
  std::string head;  // status line and header lines
  std::string body;
  std::string field(const std::string& name) const {
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 4;
    return head.substr(from, head.find("\r\n", from) - from);
  }
  int status() const { return head.size() > 12 ? atoi(head.c_str() + 9) : 0; }
};

// The answer to an English GET of `target` with header lines `headers` (each ended by CR LF),
// read whole as a connection would send it.
Fetched fetch(ShareSession* session, const std::string& target, const std::string& headers = "") {
  ParsedHead parsed("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Language: en\r\n" + headers + "\r\n");
  Answer answer;
  answer_clear(&answer);
  answer_request(session, &parsed.head, 0x7F000001, &answer);
  Fetched out;
  std::string bytes = answer.bytes ? std::string(answer.bytes, answer.length) : "";
  out.head = bytes.substr(0, bytes.find("\r\n\r\n") + 2);
  out.body = bytes.substr(out.head.size() + 2);
  if (answer.kind == ANSWER_FILE) {
    char chunk[64 * 1024];
    for (int turn = 0; turn < 100000; turn++) {
      const size_t got = download_read(&answer.download, chunk, sizeof chunk);
      out.body.append(chunk, got);
      if (got == 0 && !download_waiting(&answer.download)) break;
      download_step(&answer.download);
    }
  }
  answer_release(&answer, session);
  return out;
}

uint32_t le32(const std::string& s, size_t at) {
  return (uint32_t)(unsigned char)s[at] | (uint32_t)(unsigned char)s[at + 1] << 8 |
         (uint32_t)(unsigned char)s[at + 2] << 16 | (uint32_t)(unsigned char)s[at + 3] << 24;
}
uint32_t le16(const std::string& s, size_t at) {
  return (uint32_t)(unsigned char)s[at] | (unsigned char)s[at + 1] << 8;
}

struct Member {
  std::string name;
  std::string data;
  bool crc_right;
};

// The members of a small stored archive, read from its central directory as an unzip tool does.
std::vector<Member> members_of(const std::string& zip) {
  std::vector<Member> out;
  if (zip.size() < 22 || le32(zip, zip.size() - 22) != 0x06054b50) return out;
  const size_t count = le16(zip, zip.size() - 12);
  size_t at = le32(zip, zip.size() - 6);
  for (size_t i = 0; i < count && at + 46 <= zip.size() && le32(zip, at) == 0x02014b50; i++) {
    const uint32_t crc = le32(zip, at + 16), size = le32(zip, at + 20);
    const size_t name_len = le16(zip, at + 28), extra_len = le16(zip, at + 30), local = le32(zip, at + 42);
    const std::string name = zip.substr(at + 46, name_len);
    const size_t data_at = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
    const std::string data = zip.substr(data_at, size);
    out.push_back({name, data, crc32_update(0, data.data(), data.size()) == crc});
    at += 46 + name_len + extra_len;
  }
  return out;
}

// Four files, two of them "foto.jpg" from different folders, and a fifth taken out while serving.
struct ChosenFixture {
  TestServer server;
  std::vector<std::string> contents;
  ChosenFixture() {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Vacaciones/foto.jpg", pattern_bytes(70000)},
        {"informe.pdf", "informe"},
        {"Escritorio/FOTO.jpg", pattern_bytes(1000)},
        {"notas.txt", "notas"},
        {"quitado.txt", "quitado"},
    };
    fs::create_directories(fs::u8path(server.folder) / "Vacaciones");
    fs::create_directories(fs::u8path(server.folder) / "Escritorio");
    for (const auto& f : files) {
      session_add_path(&server.session, write_file(server.folder, f.first, f.second).c_str());
      contents.push_back(f.second);
    }
    server.session.serving = 1;  // a removal now keeps the entry's slot, as while serving
    session_remove_path(&server.session, 4);
  }
};

TEST(ChosenArchive, HoldsExactlyTheChosenFilesInTheListsOrder) {
  ChosenFixture f;
  struct Case {
    std::string query;
    int status;
    std::vector<std::string> names;  // the members, in order
    std::vector<int> entries;        // whose contents they hold
  } cases[] = {
      {"f=1,3", 200, {"informe.pdf", "notas.txt"}, {1, 3}},
      {"f=3,1", 200, {"informe.pdf", "notas.txt"}, {1, 3}},
      {"f=2,0", 200, {"foto.jpg", "FOTO (2).jpg"}, {0, 2}},  // twins but for case, as Windows takes them
      {"f=2,3", 200, {"FOTO.jpg", "notas.txt"}, {2, 3}},     // without its twin it keeps its name
      {"f=0,1,2,3", 200, {"foto.jpg", "informe.pdf", "FOTO (2).jpg", "notas.txt"}, {0, 1, 2, 3}},
      {"f=2", 200, {"FOTO.jpg"}, {2}},  // the page links one chosen file itself; asked for, an archive of one
      {"f=1,4", 404, {}, {}},           // taken out of the share
      {"f=1,9", 404, {}, {}},           // never in the list
      {"f=1,x", 404, {}, {}},
  };
  for (const Case& c : cases) {
    const Fetched got = fetch(&f.server.session, "/all/x.zip?" + c.query);
    ASSERT_EQ(got.status(), c.status) << c.query << "\n" << got.head;
    if (c.status != 200) {
      EXPECT_EQ(got.body, "File not found") << c.query;
      continue;
    }
    EXPECT_EQ(got.field("Content-Length"), std::to_string(got.body.size())) << c.query;
    EXPECT_EQ(got.field("Content-Type"), "application/zip");
    const std::string count = std::to_string(c.names.size());
    EXPECT_NE(got.field("Content-Disposition").find("filename=\"" + count + " files from FerryLink.zip\""),
              std::string::npos)
        << got.head;
    const std::vector<Member> members = members_of(got.body);
    ASSERT_EQ(members.size(), c.names.size()) << c.query;
    for (size_t i = 0; i < members.size(); i++) {
      EXPECT_EQ(members[i].name, c.names[i]) << c.query;
      EXPECT_TRUE(members[i].data == f.contents[c.entries[i]]) << c.query << " " << c.names[i];
      EXPECT_TRUE(members[i].crc_right) << c.query << " " << c.names[i];
    }
  }
  // The archive of every file leaves the removed one out, and is what choosing all of them gives.
  const Fetched all = fetch(&f.server.session, "/all/x.zip");
  const Fetched chosen_all = fetch(&f.server.session, "/all/x.zip?f=0,1,2,3");
  EXPECT_EQ(members_of(all.body).size(), 4u);
  EXPECT_TRUE(all.body == chosen_all.body);
  EXPECT_EQ(all.field("ETag"), chosen_all.field("ETag"));
}

// One strong tag per set, the same each time it is asked for, another for another set (also one
// of files that look alike), and a resume of the set under its tag gives the rest of its bytes.
TEST(ChosenArchive, EachSetHasItsOwnTagAndResumesUnderIt) {
  ChosenFixture f;
  const Fetched a = fetch(&f.server.session, "/all/x.zip?f=0,1");
  const Fetched a_again = fetch(&f.server.session, "/all/y.zip?f=1,0");
  const Fetched b = fetch(&f.server.session, "/all/x.zip?f=1,2");
  const Fetched c = fetch(&f.server.session, "/all/x.zip?f=0,3");
  ASSERT_EQ(a.status(), 200);
  const std::string tag = a.field("ETag");
  EXPECT_EQ(tag.rfind("\"zip-", 0), 0u) << "strong";
  EXPECT_EQ(a_again.field("ETag"), tag);
  EXPECT_TRUE(a_again.body == a.body);
  EXPECT_NE(b.field("ETag"), tag);
  EXPECT_NE(c.field("ETag"), tag);
  EXPECT_NE(b.field("ETag"), c.field("ETag"));

  for (const size_t from : {(size_t)1, (size_t)100, a.body.size() / 2, a.body.size() - 30, a.body.size() - 1}) {
    const Fetched rest = fetch(&f.server.session, "/all/x.zip?f=0,1",
                               "Range: bytes=" + std::to_string(from) + "-\r\nIf-Range: " + tag + "\r\n");
    ASSERT_EQ(rest.status(), 206) << from;
    EXPECT_EQ(rest.field("Content-Range"), "bytes " + std::to_string(from) + "-" + std::to_string(a.body.size() - 1) +
                                               "/" + std::to_string(a.body.size()));
    EXPECT_TRUE(rest.body == a.body.substr(from)) << from;
  }
  // Another set's tag does not resume this one: the whole archive comes again.
  const Fetched other =
      fetch(&f.server.session, "/all/x.zip?f=0,1", "Range: bytes=10-\r\nIf-Range: " + b.field("ETag") + "\r\n");
  EXPECT_EQ(other.status(), 200);
  EXPECT_TRUE(other.body == a.body);
}
}  // namespace
