// The answer to "/": the template beside the executable filled in, or a built-in page.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "core/texts.h"
#include "server/answers.h"

// A file's name as its link shows it: at most this many bytes, cut at a whole character. A
// Windows file name has at most 255 UTF-16 units, none longer than 3 bytes in UTF-8 (a pair of
// units takes 4), so only the name of a file that cannot exist is ever cut.
const int LINK_NAME_LIMIT = 255 * 3;
const int LINK_WORD_LIMIT = 32;    // bytes of the text's `download` word before each name
const int KIND_WORD_LIMIT = 32;    // bytes of a kind's word, read out for the mark beside a link
const int SIZE_TEXT_SIZE = 32;     // a file's size as the page shows it ("3,5 MB") and a NUL
const int LIST_NOTICE_SIZE = 128;  // the line that says how many files are not listed
// The folder a row shows under a twin's name: its end, which tells it apart, at most this many
// bytes; a phone's row shows less.
const int TWIN_FOLDER_LIMIT = 120;
// Every link of MAX_FILES files, each name at LINK_NAME_LIMIT and every byte of it escaped, and
// the list's own style, marks and scripts once: the arithmetic is beside the link's markup in
// index_page.cpp.
const int FILE_LIST_SIZE = 384 * 1024;
// The upload section, the keyed page's text box after it, and a NUL.
const int UPLOAD_SECTION_SIZE = 8192 + 4096;
// The PC's texts (server/message_section.h), then the page's session script (server/page_session.h)
// and a NUL.
const int MESSAGES_SECTION_SIZE = 8192 + 8192;
const int CHROME_NOTE_SIZE = 512;  // the line for Chromium and a NUL
// What goes before the path of each link of a page asked for under the key: "/r/<key>", and a NUL.
const int LINK_BASE_SIZE = 3 + RECEIVE_KEY_SIZE;
// A template is used up to the size that fills 128 KiB with the header and a NUL; the page has
// room besides for the file list and the upload section, each once.
const int64_t TEMPLATE_LIMIT = 131072 - (int64_t)sizeof INDEX_HEADER;
const int PAGE_SIZE = 131072 + FILE_LIST_SIZE + UPLOAD_SECTION_SIZE + CHROME_NOTE_SIZE + MESSAGES_SECTION_SIZE;
const int TEMPLATE_PATH_SIZE = 1024;

// The template "web/index.html" beside the executable as NUL-terminated heap text (the caller
// frees it), or null when it is missing, no regular file, unreadable, empty, or larger than
// TEMPLATE_LIMIT.
char* load_page_template();
// Where that template is looked for (NUL-terminated, fixed for the run), or null when the
// executable's folder cannot be told.
const char* page_template_path();
// Reads a whole file as heap text if its size is between 0 and max_size. Null otherwise.
char* read_text_file(const char* path, int64_t max_size);

// A file as its link shows it.
struct ListedFile {
  const char* path;
  int64_t size;    // bytes; -1 when unknown, and then no size is shown
  bool thumbnail;  // the link shows the picture's thumbnail ("/thumb/N") over its mark
  int index = -1;  // its list entry ("/dl/N"), which removals leave with gaps; -1: its place here
};

// The download links for files[0..count), one after the other, each with its kind's mark (and
// its thumbnail where asked), the text's `download` word and the name cut at LINK_NAME_LIMIT, under
// it the folder where another file has the same name but for case (server/file_twins.h), and its
// size. The list's own style, the marks' shapes and the thumbnails' script come first, so
// that the list looks the same in any template and in the built-in page, and fetches nothing
// but the thumbnails. After the links, the bar that takes the files chosen on the page and its
// script, which gives each row a check box (a page without scripts keeps the plain links); the
// script keeps the choice when the list's markup is replaced and the document hears 'filelist'.
// A link is written whole or not at all: when the next one does not fit (never in
// FILE_LIST_SIZE), the list ends with the text's files_not_listed line instead, for which room is
// kept. The thumbnails' script waits between its questions as `limits` say. Every link's path
// ("/dl/N", "/thumb/N") follows `link_base` ("" or "/r/<key>", less than LINK_BASE_SIZE bytes) and
// carries `stamp` as "?s=<stamp>" (none when it is null or empty). Returns the list's length
// (< cap); nothing at all for no files.
size_t build_file_list(char* list, size_t cap, const ListedFile* files, int count, const UiText* text,
                       const ServerLimits* limits, const char* link_base = "", const char* stamp = nullptr);
// Whether Chromium (`chromium`, from the request's User-Agent) may ask the person before it
// keeps a download the page offers: some file of files[0..count) is of a kind it does not exempt.
bool chrome_may_ask(bool chromium, char* const* files, int count);
// The one line under the links that tells a Chromium user to keep such a download (the text's
// chrome_keep). Returns the length (< cap).
size_t build_chrome_note(char* out, size_t cap, const UiText* text);
// The section through which the phone sends files to the PC: a file picker for several files, a
// send button, and a script that sends them one at a time as "PUT /up/<name>" and shows each
// one's progress (a bar, its percent and speed) and outcome. Self-contained (its own style and
// script, nothing fetched); its words, HTML-escaped, are `text`'s. Returns the length (< cap); one
// that does not fit is cut at the last whole character (or entity) within cap - 1 bytes.
size_t build_upload_section(char* out, size_t cap, const UiText* text);
// The line that takes the upload section's place on a page asked for without the receiving key:
// the phone must scan the code again to send files. Returns the length (< cap).
size_t build_scan_again_line(char* out, size_t cap, const UiText* text);
// Header plus the filled template (placeholders {{TITLE}}, {{FILE_LIST}}, {{CHROME_NOTE}},
// {{UPLOAD}}, {{EXIT_BTN}}, {{DONATE_TEXT}}, {{LANG}} for the html lang, {{DOWNLOAD_ALL}} for
// `archive_button`, {{TEXTS}} for `texts_section`, {{LINK_BASE}} for `link_base` before the
// end-session link's path). The built-in page holds the archive's button and the file list in
// containers of their own ("ferry-all", "ferry-files"), which the open page swaps for those of a
// fresh copy when the PC's list changes; a template follows the list where it has such containers
// too. When `page_template` is null the built-in
// page is the template: the PC's texts under the heading, the archive's button before the
// download links, the Chrome note and then the upload section after them, the end-session link
// and the donation line last. `upload_section` is "" (or null) while the PC does not receive, and
// `chrome_note` "" (or null) when there is nothing to say: the page is then exactly the page
// without it. Cut at the last whole character within `cap` - 1 bytes if it does not fit (a
// template that fills its limit with placeholders), the file list only after a whole link.
// Returns the length; page[length] is NUL.
size_t build_index_page(char* page, size_t cap, const char* page_template, const char* file_list,
                        const char* upload_section, const char* chrome_note, const UiText* text,
                        const char* archive_button = nullptr, const char* texts_section = nullptr,
                        const char* link_base = nullptr);

// The whole answer to "/" (header and page) as heap text the caller frees, its length in *len;
// null when memory is short. Besides the request's language, kind of browser and key, it depends
// on the session's list (list_version), its receiving switch, its stamp and the thumbnails'
// offer. A page asked for under the key (`keyed`) has every link under it. While `receiving` is 1
// the upload section is in it when the page
// was asked for with the receiving key (`keyed`), and the scan-again line when not; with no files
// and receiving off, one line (page_nothing) stands where the links would. A page asked for by
// Chromium (`chromium`) carries the Chrome note when chrome_may_ask. Pictures show thumbnails
// where the session's thumbnail cache offers them. Server thread.
char* build_index_answer(const ShareSession* session, const UiText* text, bool keyed, bool chromium, size_t* len);
