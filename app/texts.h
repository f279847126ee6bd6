// The interface's words in Spanish (the default) and English. Constant; any thread may read them.
#pragma once

struct UiText {
  const char* ready_title;
  const char* end_session;
  const char* donate;
  const char* download;
  const char* session_ended;
  const char* drop_hint;
  const char* add_files;
  const char* generate_qr;
  const char* files_ready;  // printf format with one %d; shown nowhere
};

extern const UiText TEXT_ES;
extern const UiText TEXT_EN;

// The language of one HTTP request: English on "Accept-Language: en" or "lang=en" anywhere in
// its text (case-sensitive, nothing parsed), else Spanish. `request` may be null.
const UiText* web_text(const char* request);
// The window's language, from LANG: English when it starts with "en", else Spanish.
const UiText* desktop_text();
