#include "server/index_page.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/files.h"
#include "server/answers.h"
#include "server/download.h"

namespace {
const char BUILT_IN_PAGE[] =
    "<html><body style='background:#0f0f10;color:#fff;text-align:center;font-family:sans-serif;'>"
    "<h1>%s</h1><div>%s</div><br><a href='/shutdown'>%s</a></body></html>";

struct Placeholder {
  const char* name;
  size_t len;
};

// A bounded writer: keeps at most cap - 1 bytes and a NUL, and drops whatever does not fit.
struct TextOut {
  char* buf;
  size_t cap;
  size_t len;
};

void put(TextOut* out, const char* text, size_t n) {
  size_t room = out->cap - 1 - out->len;
  if (n > room) n = room;
  memcpy(out->buf + out->len, text, n);
  out->len += n;
  out->buf[out->len] = '\0';
}

void put_str(TextOut* out, const char* text) { put(out, text, strlen(text)); }

const char* html_entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
  }
}

size_t escaped_length(const char* text) {
  size_t n = 0;
  for (; *text; text++) n += html_entity(*text) ? strlen(html_entity(*text)) : 1;
  return n;
}

void put_escaped(TextOut* out, const char* text) {
  for (; *text; text++) {
    const char* entity = html_entity(*text);
    if (entity)
      put_str(out, entity);
    else
      put(out, text, 1);
  }
}

const char* placeholder_value(int which, const char* file_list, const UiText* text) {
  switch (which) {
    case 0: return text->ready_title;
    case 1: return file_list;
    case 2: return text->end_session;
    default: return text->donate;
  }
}
struct TemplatePath {
  bool found;
  char path[TEMPLATE_PATH_SIZE];
};

TemplatePath template_path() {
  TemplatePath where = {false, {0}};
  char folder[TEMPLATE_PATH_SIZE];
  if (executable_folder(folder, sizeof folder) != 0) return where;
  char sep = path_separator();
  int len = snprintf(where.path, sizeof where.path, "%s%cweb%cindex.html", folder, sep, sep);
  where.found = len > 0 && len < (int)sizeof where.path;
  return where;
}
}  // namespace

char* read_text_file(const char* path, int64_t max_size) {
  FileInfo info;
  FILE* file = file_open_read(path, &info);
  if (!file) return nullptr;
  char* text = nullptr;
  if (info.size >= 0 && info.size <= max_size) {
    text = (char*)malloc((size_t)info.size + 1);
    if (text) text[fread(text, 1, (size_t)info.size, file)] = '\0';
  }
  fclose(file);
  return text;
}

char* load_page_template() {
  // The executable does not move while it runs: where its template lies is worked out once.
  static const TemplatePath where = template_path();
  char* text = where.found ? read_text_file(where.path, PAGE_SIZE - (int64_t)sizeof INDEX_HEADER) : nullptr;
  // An empty template would give the phone a blank page: the built-in one at least works.
  if (text && text[0] == '\0') {
    free(text);
    text = nullptr;
  }
  return text;
}

size_t build_file_list(char* list, size_t cap, char* const* files, int count, const UiText* text) {
  TextOut out = {list, cap, 0};
  list[0] = '\0';
  for (int i = 0; i < count; i++) {
    char* copy = strdup(files[i]);
    if (!copy) break;
    const char* name = base_name(copy);
    char head[64];
    int head_len = snprintf(head, sizeof head, "<a href='/dl/%d' class='btn btn-download'>", i);
    size_t need = (size_t)head_len + strlen(text->download) + 1 + escaped_length(name) + 4;
    bool fits = out.len + need <= cap - 1;
    if (fits) {
      put_str(&out, head);
      put_str(&out, text->download);
      put_str(&out, " ");
      put_escaped(&out, name);
      put_str(&out, "</a>");
    }
    free(copy);
    if (!fits) break;
  }
  return out.len;
}

size_t build_index_page(char* page, size_t cap, const char* page_template, const char* file_list, const UiText* text) {
  static const Placeholder PLACEHOLDERS[] = {
      {"{{TITLE}}", 9}, {"{{FILE_LIST}}", 13}, {"{{EXIT_BTN}}", 12}, {"{{DONATE_TEXT}}", 15}};
  TextOut out = {page, cap, 0};
  page[0] = '\0';
  put_str(&out, INDEX_HEADER);
  if (!page_template) {
    int n = snprintf(page + out.len, cap - out.len, BUILT_IN_PAGE, text->ready_title, file_list, text->end_session);
    if (n > 0) out.len += (size_t)n < cap - out.len ? (size_t)n : cap - out.len - 1;
    return out.len;
  }
  for (const char* p = page_template; *p && out.len < cap - 1;) {
    int which = -1;
    for (int i = 0; i < 4 && which < 0; i++)
      if (strncmp(p, PLACEHOLDERS[i].name, PLACEHOLDERS[i].len) == 0) which = i;
    if (which < 0) {
      put(&out, p++, 1);
      continue;
    }
    put_str(&out, placeholder_value(which, file_list, text));
    p += PLACEHOLDERS[which].len;
  }
  return out.len;
}

char* build_index_answer(const ShareSession* session, const UiText* text, size_t* len) {
  char* page_template = load_page_template();
  // Not zero-filled: the builders always end their text with a NUL, and clearing 144 KiB per
  // request is a measurable share of serving the page.
  char* list = (char*)malloc(FILE_LIST_SIZE);
  char* page = (char*)malloc(PAGE_SIZE);
  if (list && page) {
    build_file_list(list, FILE_LIST_SIZE, session->files, session->file_count, text);
    *len = build_index_page(page, PAGE_SIZE, page_template, list, text);
  } else {
    free(page);
    page = nullptr;
  }
  free(page_template);
  free(list);
  return page;
}
