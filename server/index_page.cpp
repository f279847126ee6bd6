#include "server/index_page.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/files.h"
#include "platform/utf16.h"
#include "server/answers.h"
#include "server/archive_button.h"
#include "server/page_colors.h"

namespace {
// One piece of markup or one style rule a line, the colours joined in.
// clang-format off
const char BUILT_IN_PAGE[] =
    "<html><body style='background:" PAGE_BACKGROUND ";color:" PAGE_TEXT ";text-align:center;font-family:sans-serif;'>"
    "<h1>%s</h1>%s<div>%s</div>%s<br><a href='/shutdown'>%s</a></body></html>";

// The upload section: its own style, so that it looks the same in the template and the built-in
// page, and touch targets of 48 px. The file input covers its label unseen, so that a tap on the
// label is a tap on the input in every phone browser.
const char UPLOAD_STYLE[] =
    "<style>"
    ".up{margin:28px 0 0;padding:16px;border:1px solid " PAGE_CONTROL ";border-radius:14px;background:" PAGE_SECTION
    ";color:" PAGE_SECTION_TEXT ";text-align:left}"
    ".up h2{margin:0 0 12px;font-size:1.1rem}"
    ".up-do{display:flex;gap:10px}"
    ".up-btn{position:relative;flex:1;display:flex;align-items:center;justify-content:center;min-height:48px;"
    "padding:12px;border:0;border-radius:12px;font:inherit;font-size:1rem;font-weight:600;text-align:center}"
    ".up-pick{background:" PAGE_CONTROL ";color:" PAGE_ACCENT ";overflow:hidden}"
    ".up-pick input{position:absolute;left:0;top:0;width:100%;height:100%;opacity:0}"
    ".up-send{background:" PAGE_ACCENT ";color:" PAGE_TEXT "}"
    ".up-list{list-style:none;margin:12px 0 0;padding:0}"
    ".up-list li{padding:10px 0;border-top:1px solid " PAGE_CONTROL ";overflow-wrap:anywhere}"
    ".up-bar{height:6px;margin:6px 0;border-radius:3px;background:" PAGE_CONTROL ";overflow:hidden}"
    ".up-bar i{display:block;width:0;height:100%;background:" PAGE_ACCENT "}"
    ".up-state{font-size:.9rem;color:" PAGE_MUTED "}"
    ".up-list .ok i{background:" PAGE_SUCCESS "}.up-list .ok .up-state{color:" PAGE_SUCCESS "}"
    ".up-list .bad .up-state{color:" PAGE_FAILURE "}"
    "</style>";
// clang-format on

// Picked files wait in the list until SEND; then one request at a time, in the order picked,
// each row telling its percent and speed while it runs. Names and answers reach the page only as
// text (textContent), never as markup.
const char UPLOAD_SCRIPT[] =
    "<script>(function(){"
    "var u=document.getElementById('up'),d=u.dataset,pick=document.getElementById('up-files'),"
    "list=document.getElementById('up-list'),picked=[],queue=[],busy=0;"
    "function el(tag,cls,parent){var e=document.createElement(tag);e.className=cls;parent.appendChild(e);return e}"
    "function reason(s){return s==403?d.off:s==413?d.space:s==507?d.full:s==400?d.name:s==0?d.lost:d.failed}"
    // As the window tells a transfer: a whole percent, and MB/s with one decimal or whole kB/s.
    "function percent(n,t){return d.percent.replace('%d',Math.floor(100*n/t)).replace('%%','%')}"
    "function speed(b){return b<1e6?Math.floor(b/1e3)+' kB/s':"
    "(Math.floor(b/1e5)/10).toFixed(1).replace('.',d.mark)+' MB/s'}"
    "function next(){"
    "if(busy||!queue.length)return;"
    "busy=1;"
    "var j=queue.shift(),x=new XMLHttpRequest();"
    "function end(text,ok){j.state.textContent=text;j.row.className=ok?'ok':'bad';busy=0;next()}"
    "x.upload.onprogress=function(e){"
    "if(!e.lengthComputable||!e.total)return;"
    "var s=(Date.now()-t0)/1000;"
    "j.bar.style.width=100*e.loaded/e.total+'%';"
    "j.state.textContent=percent(e.loaded,e.total)+' \\u00b7 '+speed(s>0?e.loaded/s:0)};"
    "x.onload=function(){"
    "if(x.status!=201)return end(reason(x.status),0);"
    "var n='';try{n=JSON.parse(x.responseText).name||''}catch(e){}"
    "j.bar.style.width='100%';"
    "end(n&&n!=j.file.name?d.sentAs.replace('%s',function(){return n}):d.sent,1)};"
    "x.onerror=x.onabort=x.ontimeout=function(){end(d.lost,0)};"
    "x.open('PUT',location.pathname.replace(/\\/$/,'')+'/up/'+encodeURIComponent(j.file.name));"
    "var t0=Date.now();"
    "x.send(j.file)}"
    "pick.onchange=function(){"
    "for(var i=0;i<pick.files.length;i++){"
    "var f=pick.files[i],row=el('li','',list);"
    "el('span','up-name',row).textContent=f.name;"
    "picked.push({file:f,row:row,bar:el('i','',el('div','up-bar',row)),state:el('span','up-state',row)})}"
    "pick.value=''};"
    "document.getElementById('up-send').onclick=function(){queue=queue.concat(picked);picked=[];next()}"
    "})()</script>";

// A template's placeholder and what replaces it.
struct Placeholder {
  const char* name;
  size_t len;  // of the name
  const char* value;
};

template <size_t N>
Placeholder placeholder(const char (&name)[N], const char* value) {
  return Placeholder{name, sizeof name - 1, value};
}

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

struct Entity {
  char c;
  const char* text;
};
constexpr Entity ENTITIES[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};

constexpr size_t text_length(const char* text) {
  size_t n = 0;
  while (text[n]) n++;
  return n;
}

// The most bytes one escaped byte can take.
constexpr size_t longest_escape() {
  size_t longest = 1;
  for (const Entity& e : ENTITIES)
    if (text_length(e.text) > longest) longest = text_length(e.text);
  return longest;
}

const char* html_entity(char c) {
  for (const Entity& e : ENTITIES)
    if (e.c == c) return e.text;
  return nullptr;
}

size_t escaped_length(const char* text, size_t n) {
  size_t len = 0;
  for (size_t i = 0; i < n; i++) len += html_entity(text[i]) ? strlen(html_entity(text[i])) : 1;
  return len;
}

void put_escaped(TextOut* out, const char* text, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const char* entity = html_entity(text[i]);
    if (entity)
      put_str(out, entity);
    else
      put(out, text + i, 1);
  }
}

void put_escaped(TextOut* out, const char* text) { put_escaped(out, text, strlen(text)); }

// One link: its index goes into LINK_HEAD, then the word, a blank, the name and LINK_TAIL.
const char LINK_HEAD[] = "<a href='/dl/%d' class='btn btn-download'>";
const char LINK_TAIL[] = "</a>";
const size_t INDEX_DIGITS = 2;  // of MAX_FILES - 1
static_assert(MAX_FILES - 1 < 100, "a list index has at most INDEX_DIGITS digits");
const size_t LINK_MARKUP_LIMIT =
    (sizeof LINK_HEAD - 1 - 2 + INDEX_DIGITS) + LINK_WORD_LIMIT + 1 + (sizeof LINK_TAIL - 1);
const size_t LINK_LIMIT = LINK_MARKUP_LIMIT + LINK_NAME_LIMIT * longest_escape();
// 32 x (79 + 765 x 6) = 149,408 bytes of links, and the notice's room besides.
static_assert(FILE_LIST_SIZE >= MAX_FILES * LINK_LIMIT + LIST_NOTICE_SIZE, "every link fits the list");

// The line that ends a list which could not hold `left` more files; 0 when it does not fit.
size_t format_notice(char* out, size_t cap, const UiText* text, int left) {
  char line[LIST_NOTICE_SIZE];
  snprintf(line, sizeof line, text->files_not_listed, left);
  int len = snprintf(out, cap, "<p class='not-listed'>%s</p>", line);
  return len > 0 && (size_t)len < cap ? (size_t)len : 0;
}

// Puts the file list, or when it does not fit, its longest part that ends with a whole link.
void put_whole_links(TextOut* out, const char* list) {
  size_t len = strlen(list), room = out->cap - 1 - out->len;
  if (len > room) {
    len = 0;
    for (const char* end = strstr(list, LINK_TAIL); end; end = strstr(end + 1, LINK_TAIL)) {
      size_t whole = (size_t)(end - list) + sizeof LINK_TAIL - 1;
      if (whole > room) break;
      len = whole;
    }
  }
  put(out, list, len);
}

// One data attribute of the section: the page's script takes its words from them.
void put_attribute(TextOut* out, const char* name, const char* value) {
  put_str(out, " data-");
  put_str(out, name);
  put_str(out, "=\"");
  put_escaped(out, value);
  put_str(out, "\"");
}
// The one line where the links would be when there is nothing to download or send.
void build_nothing_offered(char* list, size_t cap, const UiText* text) {
  TextOut out = {list, cap, 0};
  list[0] = '\0';
  put_str(&out, "<p class='nothing'>");
  put_escaped(&out, text->page_nothing);
  put_str(&out, "</p>");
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
  char* text = where.found ? read_text_file(where.path, TEMPLATE_LIMIT) : nullptr;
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
  char notice[LIST_NOTICE_SIZE];
  // The notice for the most files is the longest: room for it stays free until the last link.
  const size_t notice_room = format_notice(notice, sizeof notice, text, count);
  const size_t word_len = strlen(text->download);
  for (int i = 0; i < count; i++) {
    char* copy = strdup(files[i]);
    const char* name = copy ? base_name(copy) : "";
    const size_t name_len = utf8_whole_prefix(name, strlen(name), LINK_NAME_LIMIT);
    char head[sizeof LINK_HEAD + 16];
    int head_len = snprintf(head, sizeof head, LINK_HEAD, i);
    size_t need = (size_t)head_len + word_len + 1 + escaped_length(name, name_len) + sizeof LINK_TAIL - 1;
    size_t keep = i + 1 < count ? notice_room : 0;
    bool fits = copy && out.len + need + keep <= cap - 1;
    if (fits) {
      put_str(&out, head);
      put_str(&out, text->download);
      put_str(&out, " ");
      put_escaped(&out, name, name_len);
      put_str(&out, LINK_TAIL);
    }
    free(copy);
    if (!fits) {
      // Never a silent gap: the page says how many files it could not list.
      size_t len = format_notice(notice, sizeof notice, text, count - i);
      if (len > 0 && out.len + len <= cap - 1) put(&out, notice, len);
      break;
    }
  }
  return out.len;
}

size_t build_upload_section(char* out_buffer, size_t cap, const UiText* text) {
  TextOut out = {out_buffer, cap, 0};
  out_buffer[0] = '\0';
  put_str(&out, "<section id=\"up\" class=\"up\"");
  put_attribute(&out, "sent", text->upload_sent);
  put_attribute(&out, "sent-as", text->upload_sent_as);
  put_attribute(&out, "off", text->upload_off);
  put_attribute(&out, "space", text->upload_no_space);
  put_attribute(&out, "full", text->upload_disk_full);
  put_attribute(&out, "name", text->upload_bad_name);
  put_attribute(&out, "lost", text->upload_lost);
  put_attribute(&out, "failed", text->upload_failed);
  put_attribute(&out, "percent", text->percent);
  put_attribute(&out, "mark", text->decimal_mark);
  put_str(&out, ">");
  put_str(&out, UPLOAD_STYLE);
  put_str(&out, "<h2>");
  put_escaped(&out, text->upload_title);
  put_str(&out, "</h2><div class=\"up-do\"><label class=\"up-btn up-pick\">");
  put_escaped(&out, text->upload_choose);
  // No accept or capture: the phone offers its camera as well as its files.
  put_str(&out,
          "<input id=\"up-files\" type=\"file\" multiple></label>"
          "<button id=\"up-send\" class=\"up-btn up-send\" type=\"button\">");
  put_escaped(&out, text->upload_send);
  put_str(&out, "</button></div><ul id=\"up-list\" class=\"up-list\"></ul>");
  put_str(&out, UPLOAD_SCRIPT);
  put_str(&out, "</section>");
  return out.len;
}

size_t build_scan_again_line(char* out_buffer, size_t cap, const UiText* text) {
  TextOut out = {out_buffer, cap, 0};
  out_buffer[0] = '\0';
  put_str(&out, "<p class=\"up-again\">");
  put_escaped(&out, text->upload_scan_again);
  put_str(&out, "</p>");
  return out.len;
}

size_t build_index_page(char* page, size_t cap, const char* page_template, const char* file_list,
                        const char* upload_section, const UiText* text, const char* archive_button) {
  if (!upload_section) upload_section = "";
  if (!archive_button) archive_button = "";
  TextOut out = {page, cap, 0};
  page[0] = '\0';
  put_str(&out, INDEX_HEADER);
  if (!page_template) {
    int n = snprintf(page + out.len, cap - out.len, BUILT_IN_PAGE, text->ready_title, archive_button, file_list,
                     upload_section, text->end_session);
    if (n > 0) out.len += (size_t)n < cap - out.len ? (size_t)n : cap - out.len - 1;
    return out.len;
  }
  const Placeholder placeholders[] = {
      placeholder("{{TITLE}}", text->ready_title),     placeholder("{{FILE_LIST}}", file_list),
      placeholder("{{EXIT_BTN}}", text->end_session),  placeholder("{{DONATE_TEXT}}", text->donate),
      placeholder("{{UPLOAD}}", upload_section),       placeholder("{{LANG}}", text->page_language),
      placeholder("{{DOWNLOAD_ALL}}", archive_button),
  };
  for (const char* p = page_template; *p && out.len < cap - 1;) {
    const Placeholder* found = nullptr;
    for (const Placeholder& candidate : placeholders) {
      if (strncmp(p, candidate.name, candidate.len) == 0) {
        found = &candidate;
        break;
      }
    }
    if (!found) {
      put(&out, p++, 1);
      continue;
    }
    if (found->value == file_list)
      put_whole_links(&out, found->value);
    else
      put_str(&out, found->value);
    p += found->len;
  }
  return out.len;
}

char* build_index_answer(const ShareSession* session, const UiText* text, bool keyed, size_t* len) {
  char* page_template = load_page_template();
  // Not zero-filled: the builders always end their text with a NUL, and clearing 144 KiB per
  // request is a measurable share of serving the page.
  char* list = (char*)malloc(FILE_LIST_SIZE);
  char* page = (char*)malloc(PAGE_SIZE);
  // Read once: the page has the section or not, even if the window flips the switch meanwhile.
  const bool receiving = session->receiving.load() != 0;
  char* section = receiving ? (char*)malloc(UPLOAD_SECTION_SIZE) : nullptr;
  if (list && page && (section || !receiving)) {
    // A session that only receives, with receiving off, offers nothing: say so instead of a blank page.
    if (session->file_count == 0 && !receiving)
      build_nothing_offered(list, FILE_LIST_SIZE, text);
    else
      build_file_list(list, FILE_LIST_SIZE, session->files, session->file_count, text);
    // Without the key, only the word that the code must be scanned again to send files.
    if (section && keyed) build_upload_section(section, UPLOAD_SECTION_SIZE, text);
    if (section && !keyed) build_scan_again_line(section, UPLOAD_SECTION_SIZE, text);
    char archive[ARCHIVE_BUTTON_SIZE];
    build_archive_button(archive, sizeof archive, session, text);
    *len = build_index_page(page, PAGE_SIZE, page_template, list, section, text, archive);
  } else {
    free(page);
    page = nullptr;
  }
  free(section);
  free(page_template);
  free(list);
  return page;
}
