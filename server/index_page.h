// The answer to "/": the template beside the executable filled in, or a built-in page.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "app/session.h"
#include "app/texts.h"
#include "server/answers.h"

const int PAGE_SIZE = 131072;      // header, page and NUL
const int FILE_LIST_SIZE = 16384;  // all links and a NUL
const int TEMPLATE_PATH_SIZE = 1024;

// The template "web/index.html" beside the executable as NUL-terminated heap text (the caller
// frees it), or null when it is missing, no regular file, unreadable, empty, or larger than a
// page can hold.
char* load_page_template();
// Reads a whole file as heap text if its size is between 0 and max_size. Null otherwise.
char* read_text_file(const char* path, int64_t max_size);

// The download links for files[0..count), one after the other. A link is written whole or not
// at all; the first one that does not fit ends the list. Returns the list's length (< cap).
size_t build_file_list(char* list, size_t cap, char* const* files, int count, const UiText* text);
// Header plus the filled template (placeholders {{TITLE}}, {{FILE_LIST}}, {{EXIT_BTN}},
// {{DONATE_TEXT}}), or plus the built-in page when `page_template` is null. Cut at `cap` - 1
// bytes if it does not fit. Returns the length; page[length] is NUL.
size_t build_index_page(char* page, size_t cap, const char* page_template, const char* file_list, const UiText* text);

// The whole answer to "/" (header and page) as heap text the caller frees, its length in *len;
// null when memory is short.
char* build_index_answer(const ShareSession* session, const UiText* text, size_t* len);
