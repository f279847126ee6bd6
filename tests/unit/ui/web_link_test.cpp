// Which texts from the phone get OPEN, and the link the shell is given for them.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "ui/web_link.h"

TEST(WebLink, OnlyOneWholeHttpLinkOpensAndItReachesTheShellAsPlainAscii) {
  struct Case {
    const char* text;
    const char* link;  // null: no OPEN
  };
  const Case cases[] = {
      {"https://a.b/c", "https://a.b/c"},
      {" \t https://a.b/c \r\n", "https://a.b/c"},
      {"HTTP://EXAMPLE.COM", "http://EXAMPLE.COM"},
      {"hTtPs://Example.com/Path?q=1#Top", "https://Example.com/Path?q=1#Top"},
      {"http://user@host:8080/x", "http://user@host:8080/x"},
      // Non-ASCII in the path: the bytes of "ñ" and of an emoji.
      {"https://es.wikipedia.org/wiki/Espa\xC3\xB1"
       "a",
       "https://es.wikipedia.org/wiki/Espa%C3%B1a"},
      {"https://a.b/\xF0\x9F\x98\x80", "https://a.b/%F0%9F%98%80"},
      // What a command line or a handler could read as its own: escaped, never passed as is.
      {"http://x\"y", "http://x%22y"},
      {"https://a.b/<script>`^{|}\\", "https://a.b/%3Cscript%3E%60%5E%7B%7C%7D%5C"},
      {"https://a.b/100%", "https://a.b/100%25"},
      {"https://a.b/%41%zz", "https://a.b/%41%25zz"},
      // Not one http(s) link.
      {"javascript:alert(1)", nullptr},
      {"file:///C:/x", nullptr},
      {"mailto:ana@example.com", nullptr},
      {"data:text/html,<b>x</b>", nullptr},
      {"ftp://a.b/c", nullptr},
      {"HTTP:/x", nullptr},
      {"http:x", nullptr},
      {"http://", nullptr},
      {"https://", nullptr},
      {"https:///path", nullptr},
      {"http://@:./x", nullptr},
      {"https://a b", nullptr},
      {"https://a.b/c\td", nullptr},
      {"https://a.b/\x7F", nullptr},
      {"look: https://a.b/c", nullptr},
      {"https://a.b/c and more words", nullptr},
      {"https://a.b/c\nhttps://d.e/f", nullptr},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const Case& c : cases) {
    char out[WEB_LINK_MAX];
    memset(out, 'z', sizeof out);
    const bool link = web_link_from_text(c.text, strlen(c.text), out, sizeof out);
    EXPECT_EQ(link, c.link != nullptr) << c.text;
    EXPECT_EQ(std::string(out), c.link ? c.link : "") << c.text;
  }
}

TEST(WebLink, ALinkThatWouldNotFitIsNoLinkAndNothingIsWrittenPastTheBuffer) {
  // Each "ñ" becomes six bytes: a text that fits WEB_LINK_MAX as UTF-8 may not once escaped.
  std::string text = "https://a.b/";
  while (text.size() + 6 < WEB_LINK_MAX) text += "a";
  char out[WEB_LINK_MAX + 8];
  memset(out, 'z', sizeof out);
  ASSERT_TRUE(web_link_from_text(text.data(), text.size(), out, WEB_LINK_MAX));
  EXPECT_EQ(std::string(out), text);
  text += "\xC3\xB1";
  memset(out, 'z', sizeof out);
  EXPECT_FALSE(web_link_from_text(text.data(), text.size(), out, WEB_LINK_MAX));
  EXPECT_EQ(out[0], '\0');
  for (size_t i = WEB_LINK_MAX; i < sizeof out; i++) EXPECT_EQ(out[i], 'z');
  // A small buffer: the same, at its size.
  char small[16];
  memset(small, 'z', sizeof small);
  EXPECT_FALSE(web_link_from_text("https://a.b/abcdefgh", 20, small, 12));
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[12], 'z');
  EXPECT_TRUE(web_link_from_text("https://a.b/", 12, small, 13));
}
