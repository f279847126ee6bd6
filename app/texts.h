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
  // The serving screen's status line (printf formats, one argument each).
  const char* sending_file;        // %s: the name of the one file being sent
  const char* sending_downloads;   // %d: how many downloads run (two or more)
  const char* download_complete;   // %d: 1
  const char* downloads_complete;  // %d: any other count
  const char* percent;             // %d: 0 to 100
  const char* decimal_mark;        // between the whole and the tenths of a speed
};

extern const UiText TEXT_ES;
extern const UiText TEXT_EN;

// The language of one HTTP request: English on "Accept-Language: en" or "lang=en" anywhere in
// its text (case-sensitive, nothing parsed), else Spanish. `request` may be null.
const UiText* web_text(const char* request);
// The window's language, from LANG: English when it starts with "en", else Spanish.
const UiText* desktop_text();
