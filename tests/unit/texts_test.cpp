#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "core/texts.h"
#include "server/page_language.h"
#include "test_support.h"

TEST(Texts, WebTextPicksEnglishOnlyOnItsTwoSigns) {
  struct Case {
    const char* request;
    const UiText* expected;
  } cases[] = {
      {"GET / HTTP/1.1\r\nAccept-Language: en-GB,en;q=0.9\r\n\r\n", &TEXT_EN},
      {"GET / HTTP/1.1\r\nAccept-Language: es-ES,es;q=0.9,en;q=0.8\r\n\r\n", &TEXT_ES},
      {"GET / HTTP/1.1\r\naccept-language: en-US\r\n\r\n", &TEXT_ES},
      {"GET / HTTP/1.1\r\nAccept-Language:en-US\r\n\r\n", &TEXT_ES},
      {"GET /?lang=en HTTP/1.1\r\n\r\n", &TEXT_EN},
      {"GET /?xlang=english HTTP/1.1\r\n\r\n", &TEXT_EN},
      {"GET /?lang=EN HTTP/1.1\r\n\r\n", &TEXT_ES},
      {"GET / HTTP/1.1\r\nReferer: http://127.0.0.1:9877/?lang=en\r\n\r\n", &TEXT_EN},
      {"PUT /up/a HTTP/1.1\r\nContent-Length: 7\r\n\r\nlang=en", &TEXT_ES},  // a body is no sign
      {"", &TEXT_ES},
  };
  for (const Case& c : cases) {
    ParsedHead parsed(c.request);
    EXPECT_EQ(web_text(&parsed.head), c.expected) << c.request;
  }
}

// The signs are looked for in every whole line of the head, the request line too, and nowhere
// else: not in a second header of the same name alone, not across lines, not in a line still
// arriving.
TEST(Texts, WebTextReadsEveryWholeLineOfTheHeadAndNothingElse) {
  struct Case {
    const char* request;
    const UiText* expected;
  } cases[] = {
      {"GET / HTTP/1.1\r\nAccept-Language: es\r\nAccept-Language: en\r\n\r\n", &TEXT_EN},
      {"GET / HTTP/1.1\r\nX-Note: Accept-Language: en-US\r\n\r\n", &TEXT_EN},
      {"GET / HTTP/1.1\r\nCookie: a=1; lang=en   \r\n\r\n", &TEXT_EN},
      {"GET / HTTP/1.1\r\nAccept-Language:  en\r\n\r\n", &TEXT_ES},
      {"GET / HTTP/1.1\r\nAccept-Language: \r\nen: x\r\n\r\n", &TEXT_ES},
      {"GET /?lang=en HTTP/1.1\r\nHost: 127.0.0.1\r\n", &TEXT_EN},  // a head cut short: its whole lines
      {"GET / HTTP/1.1\r\nAccept-Language: en", &TEXT_ES},          // the line still arrives
      {"GET / HTTP/1.1\r\n\r\nAccept-Language: en\r\n", &TEXT_ES},  // past the head
  };
  for (const Case& c : cases) {
    ParsedHead parsed(c.request);
    EXPECT_EQ(web_text(&parsed.head), c.expected) << c.request;
  }
}

TEST(Texts, WindowTextFollowsLangAndWithoutItTheDisplayLanguage) {
  struct Case {
    const char* lang;
    const char* display;
    const UiText* expected;
  } cases[] = {
      // LANG set: its rule alone, whatever the system speaks.
      {"es_ES.UTF-8", "en", &TEXT_ES},
      {"fr_FR", "en", &TEXT_ES},
      {"EN_US", "en", &TEXT_ES},
      {"e", "en", &TEXT_ES},
      {"en", "es", &TEXT_EN},
      {"en_US.UTF-8", "de", &TEXT_EN},
      {"eng", nullptr, &TEXT_EN},
      // LANG unset or empty: the display language, any English giving English.
      {nullptr, "en", &TEXT_EN},
      {"", "en", &TEXT_EN},
      {nullptr, "es", &TEXT_ES},
      {nullptr, "de", &TEXT_ES},
      {nullptr, "EN", &TEXT_ES},
      {nullptr, "e", &TEXT_ES},
      {nullptr, "", &TEXT_ES},
      {nullptr, nullptr, &TEXT_ES},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_text(c.lang, c.display), c.expected)
        << (c.lang ? c.lang : "(unset)") << " / " << (c.display ? c.display : "(unknown)");
}

TEST(Texts, DesktopTextReadsLangFromTheEnvironment) {
  for (const char* lang : {"en_GB.UTF-8", "es_MX.UTF-8"}) {
    set_env("LANG", lang);
    EXPECT_EQ(desktop_text(), lang[0] == 'e' && lang[1] == 'n' ? &TEXT_EN : &TEXT_ES) << lang;
  }
  set_env("LANG", nullptr);
}

TEST(Texts, SpanishCarriesItsAccentsAsUtf8) {
  EXPECT_STREQ(TEXT_ES.end_session, "TERMINAR SESI\xC3\x93N");
  EXPECT_STREQ(TEXT_ES.drop_hint, "ARRASTRA LOS ARCHIVOS AQU\xC3\x8D");
  EXPECT_EQ(strlen(TEXT_ES.add_files), 16u);  // "AÑADIR ARCHIVOS": Ñ is two bytes
  EXPECT_STREQ(TEXT_EN.session_ended, "SESSION TERMINATED");
}

// Whatever the window or the page shows exists in both languages, and a format takes the same
// arguments in both: a text forgotten in one table would be a null pointer, a mismatched format a
// crash in the one language.
TEST(Texts, EveryTextExistsInBothLanguagesWithTheSameArguments) {
  const size_t FIELDS = sizeof(UiText) / sizeof(const char*);
  const char* const* es = (const char* const*)&TEXT_ES;
  const char* const* en = (const char* const*)&TEXT_EN;
  auto conversions = [](const char* format) {
    std::string out;
    for (const char* c = format; *c; c++)
      if (*c == '%' && c[1]) out += *++c;
    return out;
  };
  for (size_t i = 0; i < FIELDS; i++) {
    ASSERT_NE(es[i], nullptr) << "Spanish text " << i;
    ASSERT_NE(en[i], nullptr) << "English text " << i;
    EXPECT_GT(strlen(es[i]), 0u) << i;
    EXPECT_EQ(conversions(es[i]), conversions(en[i])) << es[i] << " / " << en[i];
  }
  EXPECT_STREQ(TEXT_EN.no_network, "No network: connect this PC to the phone's Wi-Fi");
  EXPECT_STREQ(TEXT_EN.no_free_port, "No free port from %d to %d");
}
