// GENERATE QR and RECEIVE FILES against the real listener on FerryLink's own ports (DEFAULT_PORT upward).
// These tests hold ports of that range for a moment, so CTest runs them apart from the other users
// of the range.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/net.h"
#include "server/lan_address.h"
#include "tests/unit/test_support.h"
#include "tests/unit/ui/screen_fixture.h"

namespace {
using Strings = std::vector<std::string>;

// Listening sockets that keep ports taken for one test.
struct PortHolder {
  std::vector<NetSocket> sockets;
  // Takes `port` if it is free; true when taken now.
  bool take(int port) {
    NetSocket s = net_tcp_socket();
    if (s == NET_INVALID_SOCKET) return false;
    net_set_listen_options(s);  // as the listener binds: a port in TIME_WAIT counts as free
    if (net_bind_any(s, port) != 0 || net_listen(s) != 0) {
      net_close(s);
      return false;
    }
    sockets.push_back(s);
    return true;
  }
  ~PortHolder() {
    for (NetSocket s : sockets) net_close(s);
  }
};

// The first port from `from` that can be bound and listened on just now.
int first_free_port(int from) {
  for (int port = from; port < DEFAULT_PORT + PORT_TRIES; port++) {
    PortHolder probe;
    if (probe.take(port)) return port;
  }
  return 0;
}

class GenerateQrTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_EQ(net_startup(), 0);
    add_files({"C:\\docs\\a.txt"});
    frame();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    net_cleanup();
  }
};

// The page the running server answers "/" with, in English.
std::string served_page(int port, const std::string& path = "/") {
  return body_of(http_exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Language: en\r\n\r\n"));
}
const char UPLOAD_SECTION[] = "<section id=\"up\"";
}  // namespace

TEST_F(GenerateQrTest, StartsTheServerOnTheNextFreePortAndShowsItsAddress) {
  PortHolder held;
  int taken = DEFAULT_PORT;
  while (taken < DEFAULT_PORT + PORT_TRIES && !held.take(taken)) taken++;  // DEFAULT_PORT when it is free
  const int expected = first_free_port(taken + 1);
  ASSERT_GT(expected, taken);
  char lan[HOST_BUFFER_SIZE] = {0};
  find_lan_address(lan, sizeof lan);

  ASSERT_TRUE(click("GENERATE QR"));
  EXPECT_EQ(session.serving, 1);
  EXPECT_EQ(session.port, expected);
  EXPECT_STREQ(host, lan);
  EXPECT_EQ(std::string(url), "http://" + std::string(lan) + ":" + std::to_string(expected));
  frame();
  // The address to type stands under the QR code until a phone comes.
  EXPECT_EQ(text_strings(), (Strings{"SERVER READY", "Files (1)", url, "END SESSION", "Receive files from the phone"}));
  EXPECT_EQ(filled(nk_rgb(255, 255, 255)).size(), 1u);  // the QR panel's field
  // The list is read-only now: the server thread reads it.
  EXPECT_EQ(files(), (Strings{"C:\\docs\\a.txt"}));
  // A session started here does not receive files.
  EXPECT_EQ(session.receiving.load(), 0);
  const std::string page = served_page(session.port);
  EXPECT_NE(page.find("/dl/0"), std::string::npos);
  EXPECT_EQ(page.find(UPLOAD_SECTION), std::string::npos);
}

TEST_F(GenerateQrTest, TabAndEnterStartItTooAndTheServingScreenBeginsWithoutARingOrTheNote) {
  session.list_note = ListNote{true, 1, 4, "Fotos"};
  auto key = [](enum nk_keys k) {
    return [=](nk_context* c) {
      nk_input_key(c, k, 1);
      nk_input_key(c, k, 0);
    };
  };
  frame(key(NK_KEY_TAB));
  frame(key(NK_KEY_TAB));
  frame(key(NK_KEY_TAB));
  ASSERT_EQ(focused(), "GENERATE QR");
  frame(key(NK_KEY_ENTER));
  ASSERT_EQ(session.serving, 1);
  EXPECT_NE(session.port, 0);
  frame();
  EXPECT_EQ(focused(), "");
  EXPECT_EQ(text_strings(), (Strings{"SERVER READY", "Files (1)", url, "END SESSION", "Receive files from the phone"}))
      << "the note was the idle screen's";
  frame(key(NK_KEY_TAB));
  EXPECT_EQ(focused(), "Files (1)");
  frame(key(NK_KEY_TAB));
  EXPECT_EQ(focused(), "END SESSION");
}

const char NO_FREE_PORT_LINE[] = "No free port from 9877 to 9976";

TEST_F(GenerateQrTest, WithEveryPortTakenItStaysIdleAndSaysSoUnderTheList) {
  PortHolder held;
  for (int port = DEFAULT_PORT; port < DEFAULT_PORT + PORT_TRIES; port++) held.take(port);
  Strings expected = text_strings();
  ASSERT_EQ(expected.back(), "GENERATE QR");
  expected.insert(expected.end() - 1, NO_FREE_PORT_LINE);  // in the note's row, under the list
  const std::string url_before = url;

  for (int attempt = 0; attempt < 2; attempt++) {  // and a second click tries again, just as vainly
    ASSERT_TRUE(click("GENERATE QR"));
    EXPECT_EQ(session.serving, 0);
    EXPECT_EQ(session.port, 0);
    EXPECT_EQ(session.listen_socket, NET_INVALID_SOCKET);
    EXPECT_EQ(url, url_before);
    EXPECT_EQ(text_strings(), expected);
  }
  const std::vector<DrawnText> drawn = texts();
  const DrawnText& line = drawn[drawn.size() - 2];
  EXPECT_LE(line.rect.y + line.rect.h, drawn.back().rect.y) << "above GENERATE QR";
  EXPECT_EQ(files(), (Strings{"C:\\docs\\a.txt"}));

  // Once the ports are free again, the next click starts the server and the line goes with the idle screen.
  for (NetSocket s : held.sockets) net_close(s);
  held.sockets.clear();
  ASSERT_TRUE(click("GENERATE QR"));
  EXPECT_EQ(session.serving, 1);
  frame();
  const Strings serving = text_strings();
  EXPECT_EQ(std::count(serving.begin(), serving.end(), NO_FREE_PORT_LINE), 0);
}

namespace {
// The empty idle screen, whose RECEIVE FILES starts a session that serves no files.
class ReceiveFilesTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_EQ(net_startup(), 0);
    frame();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    net_cleanup();
  }
};
}  // namespace

TEST_F(ReceiveFilesTest, StartsAReceivingSessionOnTheNextFreePortWhosePageTakesFiles) {
  PortHolder held;
  int taken = DEFAULT_PORT;
  while (taken < DEFAULT_PORT + PORT_TRIES && !held.take(taken)) taken++;
  const int expected = first_free_port(taken + 1);
  ASSERT_GT(expected, taken);
  char lan[HOST_BUFFER_SIZE] = {0};
  find_lan_address(lan, sizeof lan);
  snprintf(session.receive_key, sizeof session.receive_key, "k2k3k4k5k6");
  const std::string keyed = "/r/k2k3k4k5k6";

  ASSERT_TRUE(click("RECEIVE FILES"));
  EXPECT_EQ(session.serving, 1);
  EXPECT_EQ(session.receiving.load(), 1);
  EXPECT_EQ(session.port, expected);
  EXPECT_EQ(std::string(url), "http://" + std::string(lan) + ":" + std::to_string(expected));
  EXPECT_EQ(session.file_count, 0);
  frame();
  // The address to type is the one the code carries, with its key.
  EXPECT_EQ(text_strings(),
            (Strings{"SERVER READY", "Files (0)", url + keyed, "END SESSION", "Receive files from the phone"}));
  std::string page = served_page(session.port, keyed);
  EXPECT_NE(page.find(UPLOAD_SECTION), std::string::npos);
  EXPECT_EQ(page.find("href='/r/k2k3k4k5k6/dl/"), std::string::npos) << "no file is offered";
  // Only the address with the key, the one the code shows, opens the section.
  EXPECT_EQ(served_page(session.port).find(UPLOAD_SECTION), std::string::npos);

  // The check box turns it off: the next page comes without the section.
  ASSERT_TRUE(click("Receive files from the phone"));
  EXPECT_EQ(session.receiving.load(), 0);
  page = served_page(session.port, keyed);
  EXPECT_NE(page.find("SERVER READY"), std::string::npos);
  EXPECT_EQ(page.find(UPLOAD_SECTION), std::string::npos);
}

TEST_F(ReceiveFilesTest, WithEveryPortTakenNothingStartsTheSwitchGoesBackOffAndTheLineSaysWhy) {
  PortHolder held;
  for (int port = DEFAULT_PORT; port < DEFAULT_PORT + PORT_TRIES; port++) held.take(port);
  Strings before = text_strings();
  before.insert(before.end() - 1, NO_FREE_PORT_LINE);  // under RECEIVE FILES, above the Send to box
  const std::string url_before = url;
  for (int attempt = 0; attempt < 2; attempt++) {
    ASSERT_TRUE(click("RECEIVE FILES"));
    EXPECT_EQ(session.serving, 0);
    EXPECT_EQ(session.receiving.load(), 0);
    EXPECT_EQ(session.port, 0);
    EXPECT_EQ(session.listen_socket, NET_INVALID_SOCKET);
    EXPECT_EQ(url, url_before);
    EXPECT_EQ(text_strings(), before);
  }
}
