#include "server/index_page.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/byte_size.h"
#include "core/text_out.h"
#include "platform/files.h"
#include "platform/utf16.h"
#include "server/answers.h"
#include "server/archive_button.h"
#include "server/file_kind.h"
#include "server/page_colors.h"
#include "server/message_section.h"
#include "server/thumbs.h"

namespace {
// One piece of markup or one style rule a line, the colours joined in.
// clang-format off
// The page without a template beside the executable: a template like any other, filled the same
// way. It keeps the plain page's words: no donation line.
const char BUILT_IN_PAGE[] =
    "<html lang='{{LANG}}'><body style='background:" PAGE_BACKGROUND ";color:" PAGE_TEXT ";text-align:center;"
    "font-family:sans-serif;'><h1>{{TITLE}}</h1>{{TEXTS}}{{DOWNLOAD_ALL}}<div>{{FILE_LIST}}</div>{{CHROME_NOTE}}"
    "{{UPLOAD}}<br><a href='/shutdown'>{{EXIT_BTN}}</a></body></html>";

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
    ".up-pick{background:" PAGE_CONTROL ";color:" PAGE_ACCENT_ON_CONTROL ";overflow:hidden}"
    ".up-pick input{position:absolute;left:0;top:0;width:100%;height:100%;opacity:0}"
    ".up-send{background:" PAGE_ACCENT_FILL ";color:" PAGE_TEXT "}"
    ".up-list{list-style:none;margin:12px 0 0;padding:0}"
    ".up-list li{padding:10px 0;border-top:1px solid " PAGE_CONTROL ";overflow-wrap:anywhere}"
    ".up-bar{height:6px;margin:6px 0;border-radius:3px;background:" PAGE_CONTROL ";overflow:hidden}"
    ".up-bar i{display:block;width:0;height:100%;background:" PAGE_ACCENT "}"
    ".up-state{font-size:.9rem;color:" PAGE_MUTED "}"
    ".up-list .ok i{background:" PAGE_SUCCESS "}.up-list .ok .up-state{color:" PAGE_SUCCESS "}"
    ".up-list .bad .up-state{color:" PAGE_FAILURE "}"
    ".up-said{position:absolute;width:1px;height:1px;margin:-1px;overflow:hidden;clip:rect(0 0 0 0);"
    "white-space:nowrap}"
    "</style>";
// clang-format on

// Picked files wait in the list until SEND; then one request at a time, in the order picked,
// each row telling its percent and speed while it runs. Names and answers reach the page only as
// text (textContent), never as markup.
const char UPLOAD_SCRIPT[] =
    "<script>(function(){"
    "var u=document.getElementById('up'),d=u.dataset,pick=document.getElementById('up-files'),"
    "list=document.getElementById('up-list'),said=document.getElementById('up-said'),picked=[],queue=[],busy=0;"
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
    "function end(text,ok){j.state.textContent=text;j.row.className=ok?'ok':'bad';"
    "said.textContent=j.file.name+': '+text;busy=0;next()}"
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

// One link: its index goes into LINK_HEAD, followed by its accessible name (the word, a blank, the
// name, the kind's word and the size, escaped) and LABEL_TAIL; then the kind's mark (MARK_HEAD: the
// kind's number, " t" where a thumbnail covers it, the kind's word, the kind's number), the
// thumbnail (THUMB: the index), MARK_TAIL; then NAME_HEAD, the word, a blank, the name, SIZE_HEAD,
// the size, LINK_TAIL.
const char LINK_HEAD[] = "<a href='/dl/%d' class='btn btn-download f' aria-label='";
const char LABEL_TAIL[] = "'>";
const char LABEL_SEPARATOR[] = ", ";
const char MARK_HEAD[] = "<span class='fm k%d%s' role='img' aria-label='%s'><svg><use href='#fk%d'/></svg>";
const char THUMB[] = "<img src='/thumb/%d' alt='' loading='lazy' onerror='ferryThumb(this)'>";
const char MARK_TAIL[] = "</span>";
const char NAME_HEAD[] = "<span class='fx'><span class='fn'>";
const char SIZE_HEAD[] = "</span><span class='fs'>";
const char LINK_TAIL[] = "</span></span></a>";
const size_t INDEX_DIGITS = 2;  // of MAX_FILES - 1
static_assert(MAX_FILES - 1 < 100, "a list index has at most INDEX_DIGITS digits");
static_assert(KIND_COUNT <= 10, "a kind's number is one digit");
// The accessible name's words besides the name, every byte of them escaped.
const size_t LABEL_WORDS_LIMIT =
    (LINK_WORD_LIMIT + 1 + 2 * (sizeof LABEL_SEPARATOR - 1) + KIND_WORD_LIMIT + SIZE_TEXT_SIZE) * HTML_ESCAPE_LONGEST;
const size_t LINK_MARKUP_LIMIT = (sizeof LINK_HEAD + INDEX_DIGITS) + LABEL_WORDS_LIMIT + sizeof LABEL_TAIL +
                                 (sizeof MARK_HEAD + 2 + KIND_WORD_LIMIT * 6) + (sizeof THUMB + INDEX_DIGITS) +
                                 sizeof MARK_TAIL + sizeof NAME_HEAD + LINK_WORD_LIMIT + 1 + sizeof SIZE_HEAD +
                                 SIZE_TEXT_SIZE + sizeof LINK_TAIL;
const size_t LINK_LIMIT = LINK_MARKUP_LIMIT + 2 * LINK_NAME_LIMIT * HTML_ESCAPE_LONGEST;
const size_t LIST_STYLE_LIMIT = 4096;
// 32 x (1,113 + 2 x 765 x 6) = 329,376 bytes of links, and the list's style and the notice besides.
static_assert(FILE_LIST_SIZE >= MAX_FILES * LINK_LIMIT + LIST_STYLE_LIMIT + LIST_NOTICE_SIZE,
              "every link fits the list");

// The list's look, the same in the template and the built-in page: the mark (or thumbnail) at
// the left of each link, the name and under it the size; a thumbnail's box is as large from the
// start as once it shows, so that nothing moves when it arrives or fails.
// clang-format off
const char LIST_STYLE[] =
    "<style>"
    "a.f{display:flex;align-items:center;gap:14px;text-align:left}"
    ".fm{position:relative;flex:none;display:flex;align-items:center;justify-content:center;width:40px;height:40px;"
    "border-radius:10px;background:" PAGE_CONTROL "}"
    ".fm.t{width:96px;height:96px}"
    ".fm svg{width:24px;height:24px;fill:none;stroke:currentColor;stroke-width:1.8;stroke-linecap:round;"
    "stroke-linejoin:round}"
    ".fm img{position:absolute;left:0;top:0;width:100%;height:100%;object-fit:cover;border-radius:inherit}"
    ".fx{flex:1;min-width:0}.fn{display:block}"
    ".fs{display:block;margin-top:4px;font-size:.85rem;font-weight:400;color:" PAGE_MUTED "}"
    ".k0{color:" PAGE_SUCCESS "}.k1{color:#ff9f0a}.k2{color:#ff375f}.k3{color:" PAGE_ACCENT "}"
    ".k4{color:#bf5af2}.k5{color:" PAGE_MUTED "}"
    ".keep{margin:16px 0 0;font-size:.9rem;color:" PAGE_MUTED "}"
    "</style>"
    // Each kind's shape once, in FileKind's order; every link refers to its kind's.
    "<svg width='0' height='0' style='position:absolute' aria-hidden='true'>"
    "<symbol id='fk0' viewBox='0 0 24 24'><rect x='3' y='5' width='18' height='14' rx='2'/>"
    "<path d='M3 16l5-5 4 4 3-3 6 6'/><circle cx='16' cy='9' r='1.5'/></symbol>"
    "<symbol id='fk1' viewBox='0 0 24 24'><rect x='3' y='5' width='18' height='14' rx='2'/>"
    "<path d='M10 9v6l5-3z'/></symbol>"
    "<symbol id='fk2' viewBox='0 0 24 24'><path d='M9 18V5l11-2v13'/><circle cx='6.5' cy='18' r='2.5'/>"
    "<circle cx='17.5' cy='16' r='2.5'/></symbol>"
    "<symbol id='fk3' viewBox='0 0 24 24'><path d='M6 3h8l4 4v14H6zM14 3v4h4M9 12h6M9 16h6'/></symbol>"
    "<symbol id='fk4' viewBox='0 0 24 24'><path d='M3 4h18v4H3zM5 8v12h14V8M10 12h4'/></symbol>"
    "<symbol id='fk5' viewBox='0 0 24 24'><path d='M6 3h8l4 4v14H6zM14 3v4h4'/></symbol>"
    "</svg>";
// clang-format on

// A thumbnail that is not made yet fails (503) and hides; the script then asks, a little later
// each time (the server's thumb_retry_ms, once more each time, up to thumb_retry_most_ms, both
// on the script's tag) and a bounded number of times, whether it is ready, and loads it when it
// is. Any other answer (404: none will be made) leaves the mark alone.
const char THUMB_SCRIPT_TAG[] = "<script id='fthumb'";
const char THUMB_SCRIPT[] =
    ">function ferryThumb(i){"
    "var d=document.getElementById('fthumb').dataset,n=+(i.dataset.n||0),u=i.src.split('?')[0];"
    "i.style.visibility='hidden';"
    "if(n>=30)return;"
    "i.dataset.n=n+1;"
    "setTimeout(function(){fetch(u,{method:'HEAD',cache:'no-store'}).then(function(r){"
    "if(r.status==503)return ferryThumb(i);"
    "if(r.ok){i.onload=function(){i.style.visibility=''};i.src=u+'?'+(n+1)}},function(){})},"
    "Math.min(d.retry*(n+1),+d.most))}</script>";
const size_t NUMBER_ATTRIBUTE_LIMIT = 40;  // ` data-<name>="<number>"` for a short name
const size_t THUMB_SCRIPT_SIZE = sizeof THUMB_SCRIPT_TAG + 2 * NUMBER_ATTRIBUTE_LIMIT + sizeof THUMB_SCRIPT;
static_assert(sizeof LIST_STYLE + THUMB_SCRIPT_SIZE <= LIST_STYLE_LIMIT, "the list's style fits its room");

// The thumbnails' script with the server's waits on its tag. Its length.
size_t build_thumb_script(char* out_buffer, size_t cap, const ServerLimits* limits) {
  TextOut out = text_out(out_buffer, cap);
  out_text(&out, THUMB_SCRIPT_TAG);
  out_number_attribute(&out, "retry", limits->thumb_retry_ms);
  out_number_attribute(&out, "most", limits->thumb_retry_most_ms);
  out_text(&out, THUMB_SCRIPT);
  return out.len;
}

const char* kind_word(FileKind kind, const UiText* text) {
  const char* words[KIND_COUNT] = {text->kind_picture,  text->kind_video,   text->kind_music,
                                   text->kind_document, text->kind_archive, text->kind_other};
  return kind >= 0 && kind < KIND_COUNT ? words[kind] : text->kind_other;
}

// The kind's mark, and over it the thumbnail when the link shows one.
void put_mark(TextOut* out, int index, const char* name, bool thumbnail, const UiText* text) {
  const FileKind kind = file_kind(name);
  char word[KIND_WORD_LIMIT * 6 + 1];
  TextOut escaped = text_out(word, sizeof word);
  const char* shown = kind_word(kind, text);
  out_html(&escaped, shown, strlen(shown));
  char piece[sizeof MARK_HEAD + 2 + sizeof word];
  snprintf(piece, sizeof piece, MARK_HEAD, (int)kind, thumbnail ? " t" : "", word, (int)kind);
  out_text(out, piece);
  if (thumbnail) {
    snprintf(piece, sizeof piece, THUMB, index);
    out_text(out, piece);
  }
  out_text(out, MARK_TAIL);
}

// What a screen reader says for the link, HTML-escaped: "Download foto.jpg, picture, 3.5 MB"; a
// size that is not known is left out, as the link shows none.
void put_label(TextOut* out, const ListedFile* file, const char* name, size_t name_len, const UiText* text) {
  char size[SIZE_TEXT_SIZE] = "";
  if (file->size >= 0) {
    TextOut size_text = text_out(size, sizeof size);
    out_byte_size(&size_text, file->size, text);
  }
  const char* kind = kind_word(file_kind(name), text);
  out_html(out, text->download, strlen(text->download));
  out_text(out, " ");
  out_html(out, name, name_len);
  out_text(out, LABEL_SEPARATOR);
  out_html(out, kind, strlen(kind));
  if (size[0] == '\0') return;
  out_text(out, LABEL_SEPARATOR);
  out_html(out, size, strlen(size));
}

// One whole link into `out`, which holds LINK_LIMIT bytes.
void put_link(TextOut* out, int index, const ListedFile* file, const char* name, size_t name_len, const UiText* text) {
  char head[sizeof LINK_HEAD + 16];
  snprintf(head, sizeof head, LINK_HEAD, index);
  out_text(out, head);
  put_label(out, file, name, name_len, text);
  out_text(out, LABEL_TAIL);
  put_mark(out, index, name, file->thumbnail, text);
  out_text(out, NAME_HEAD);
  out_text(out, text->download);
  out_text(out, " ");
  out_html(out, name, name_len);
  out_text(out, SIZE_HEAD);
  if (file->size >= 0) out_byte_size(out, file->size, text);  // unknown: no size rather than a wrong one
  out_text(out, LINK_TAIL);
}

// The line that ends a list which could not hold `left` more files; 0 when it does not fit.
size_t format_notice(char* out, size_t cap, const UiText* text, int left) {
  TextOut notice = text_out(out, cap);
  out_text(&notice, "<p class='not-listed'>");
  out_format(&notice, text->files_not_listed, left);
  out_text(&notice, "</p>");
  return notice.cut ? 0 : notice.len;
}

// Puts the file list, or when it does not fit, its longest part that ends with a whole link.
void put_whole_links(TextOut* out, const char* list) {
  size_t len = strlen(list), room = out->cap > out->len ? out->cap - 1 - out->len : 0;
  if (len > room) {
    len = 0;
    for (const char* end = strstr(list, LINK_TAIL); end; end = strstr(end + 1, LINK_TAIL)) {
      size_t whole = (size_t)(end - list) + sizeof LINK_TAIL - 1;
      if (whole > room) break;
      len = whole;
    }
  }
  out_span(out, list, len);
}

// The one line where the links would be when there is nothing to download or send.
void build_nothing_offered(char* list, size_t cap, const UiText* text) {
  TextOut out = text_out(list, cap);
  out_text(&out, "<p class='nothing'>");
  out_html(&out, text->page_nothing, strlen(text->page_nothing));
  out_text(&out, "</p>");
}

// The session's files as their links show them (FILE_LIST_SIZE bytes): the size they had when
// listed, or measured now when that is unknown.
void build_listed_files(char* list, const ShareSession* session, const UiText* text) {
  ListedFile files[MAX_FILES];
  const int listed = session->file_count.load();
  const int count = listed < MAX_FILES ? listed : MAX_FILES;
  for (int i = 0; i < count; i++) {
    int64_t size = session->file_sizes[i];
    if (size < 0 && path_kind(session->files[i], &size) != PATH_FILE) size = -1;
    files[i] = {session->files[i], size, thumbs_offered(session->thumbs, session->files[i])};
  }
  build_file_list(list, FILE_LIST_SIZE, files, count, text, &session->limits);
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

const char* page_template_path() {
  // The executable does not move while it runs: where its template lies is worked out once.
  static const TemplatePath where = template_path();
  return where.found ? where.path : nullptr;
}

char* load_page_template() {
  const char* path = page_template_path();
  char* text = path ? read_text_file(path, TEMPLATE_LIMIT) : nullptr;
  // An empty template would give the phone a blank page: the built-in one at least works.
  if (text && text[0] == '\0') {
    free(text);
    text = nullptr;
  }
  return text;
}

size_t build_file_list(char* list, size_t cap, const ListedFile* files, int count, const UiText* text,
                       const ServerLimits* limits) {
  TextOut out = text_out(list, cap);
  if (count <= 0) return 0;
  char* link = (char*)malloc(LINK_LIMIT);
  if (!link) return 0;
  char notice[LIST_NOTICE_SIZE];
  // The notice for the most files is the longest: room for it stays free until the last link.
  const size_t notice_room = format_notice(notice, sizeof notice, text, count);
  char script[THUMB_SCRIPT_SIZE];
  const size_t script_len = build_thumb_script(script, sizeof script, limits);
  if (strlen(LIST_STYLE) + script_len + notice_room <= cap - 1) {
    out_text(&out, LIST_STYLE);
    out_span(&out, script, script_len);
  }
  for (int i = 0; i < count; i++) {
    char* copy = strdup(files[i].path);
    TextOut one = text_out(link, LINK_LIMIT);
    if (copy) {
      const char* name = base_name(copy);
      put_link(&one, i, &files[i], name, utf8_whole_prefix(name, strlen(name), LINK_NAME_LIMIT), text);
    }
    free(copy);
    size_t keep = i + 1 < count ? notice_room : 0;
    bool fits = copy && out.len + one.len + keep <= cap - 1;
    if (fits) out_span(&out, link, one.len);
    if (!fits) {
      // Never a silent gap: the page says how many files it could not list.
      size_t len = format_notice(notice, sizeof notice, text, count - i);
      if (len > 0 && out.len + len <= cap - 1) out_span(&out, notice, len);
      break;
    }
  }
  free(link);
  return out.len;
}

bool chrome_may_ask(bool chromium, char* const* files, int count) {
  if (!chromium) return false;
  for (int i = 0; i < count; i++)
    if (!chrome_exempts(files[i])) return true;
  return false;
}

size_t build_chrome_note(char* out_buffer, size_t cap, const UiText* text) {
  TextOut out = text_out(out_buffer, cap);
  out_text(&out, "<p class='keep'>");
  out_html(&out, text->chrome_keep, strlen(text->chrome_keep));
  out_text(&out, "</p>");
  return out.len;
}

size_t build_upload_section(char* out_buffer, size_t cap, const UiText* text) {
  TextOut out = text_out(out_buffer, cap);
  out_text(&out, "<section id=\"up\" class=\"up\"");
  out_data_attribute(&out, "sent", text->upload_sent);
  out_data_attribute(&out, "sent-as", text->upload_sent_as);
  out_data_attribute(&out, "off", text->upload_off);
  out_data_attribute(&out, "space", text->upload_no_space);
  out_data_attribute(&out, "full", text->upload_disk_full);
  out_data_attribute(&out, "name", text->upload_bad_name);
  out_data_attribute(&out, "lost", text->upload_lost);
  out_data_attribute(&out, "failed", text->upload_failed);
  out_data_attribute(&out, "percent", text->percent);
  out_data_attribute(&out, "mark", text->decimal_mark);
  out_text(&out, ">");
  out_text(&out, UPLOAD_STYLE);
  out_text(&out, "<h2>");
  out_html(&out, text->upload_title, strlen(text->upload_title));
  out_text(&out, "</h2><div class=\"up-do\"><label class=\"up-btn up-pick\">");
  out_html(&out, text->upload_choose, strlen(text->upload_choose));
  // No accept or capture: the phone offers its camera as well as its files.
  out_text(&out,
           "<input id=\"up-files\" type=\"file\" multiple></label>"
           "<button id=\"up-send\" class=\"up-btn up-send\" type=\"button\">");
  out_html(&out, text->upload_send, strlen(text->upload_send));
  // Each file's outcome is also said once, in words, where a screen reader hears it; the percent
  // that moves in the list is not.
  out_text(&out,
           "</button></div><ul id=\"up-list\" class=\"up-list\"></ul>"
           "<p id=\"up-said\" class=\"up-said\" aria-live=\"polite\"></p>");
  out_text(&out, UPLOAD_SCRIPT);
  out_text(&out, "</section>");
  return out.len;
}

size_t build_scan_again_line(char* out_buffer, size_t cap, const UiText* text) {
  TextOut out = text_out(out_buffer, cap);
  out_text(&out, "<p class=\"up-again\">");
  out_html(&out, text->upload_scan_again, strlen(text->upload_scan_again));
  out_text(&out, "</p>");
  return out.len;
}

size_t build_index_page(char* page, size_t cap, const char* page_template, const char* file_list,
                        const char* upload_section, const char* chrome_note, const UiText* text,
                        const char* archive_button, const char* texts_section) {
  if (!upload_section) upload_section = "";
  if (!texts_section) texts_section = "";
  if (!chrome_note) chrome_note = "";
  if (!archive_button) archive_button = "";
  TextOut out = text_out(page, cap);
  out_text(&out, INDEX_HEADER);
  if (!page_template) page_template = BUILT_IN_PAGE;
  const Placeholder placeholders[] = {
      placeholder("{{TITLE}}", text->ready_title),    placeholder("{{FILE_LIST}}", file_list),
      placeholder("{{EXIT_BTN}}", text->end_session), placeholder("{{DONATE_TEXT}}", text->donate),
      placeholder("{{UPLOAD}}", upload_section),      placeholder("{{LANG}}", text->page_language),
      placeholder("{{CHROME_NOTE}}", chrome_note),    placeholder("{{DOWNLOAD_ALL}}", archive_button),
      placeholder("{{TEXTS}}", texts_section),
  };
  // The template's text between placeholders goes in whole runs, so that a cut lands on a whole
  // character.
  const char* plain = page_template;
  const char* p = page_template;
  while (*p && !out.cut) {
    const Placeholder* found = nullptr;
    for (const Placeholder& candidate : placeholders) {
      if (strncmp(p, candidate.name, candidate.len) == 0) {
        found = &candidate;
        break;
      }
    }
    if (!found) {
      p++;
      continue;
    }
    out_span(&out, plain, (size_t)(p - plain));
    if (found->value == file_list)
      put_whole_links(&out, found->value);
    else
      out_text(&out, found->value);
    p += found->len;
    plain = p;
  }
  out_span(&out, plain, (size_t)(p - plain));
  return out.len;
}

char* build_index_answer(const ShareSession* session, const UiText* text, bool keyed, bool chromium, size_t* len) {
  char* page_template = load_page_template();
  // Not zero-filled: the builders always end their text with a NUL, and clearing 144 KiB per
  // request is a measurable share of serving the page.
  char* list = (char*)malloc(FILE_LIST_SIZE);
  char* page = (char*)malloc(PAGE_SIZE);
  // Read once: the page has the section or not, even if the window flips the switch meanwhile.
  const bool receiving = session->receiving.load() != 0;
  char* section = receiving ? (char*)malloc(UPLOAD_SECTION_SIZE) : nullptr;
  char note[CHROME_NOTE_SIZE] = "";
  char* texts = (char*)malloc(MESSAGES_SECTION_SIZE);
  if (list && page && texts && (section || !receiving)) {
    build_message_list_section(texts, MESSAGES_SECTION_SIZE, text);
    // A session that only receives, with receiving off, offers nothing: say so instead of a blank page.
    if (session->file_count == 0 && !receiving)
      build_nothing_offered(list, FILE_LIST_SIZE, text);
    else
      build_listed_files(list, session, text);
    // Without the key, only the word that the code must be scanned again to send files.
    if (section && keyed) {
      const size_t upload_len = build_upload_section(section, UPLOAD_SECTION_SIZE, text);
      build_message_send_box(section + upload_len, UPLOAD_SECTION_SIZE - upload_len, text);
    }
    if (section && !keyed) build_scan_again_line(section, UPLOAD_SECTION_SIZE, text);
    char archive[ARCHIVE_BUTTON_SIZE];
    const size_t archive_len = build_archive_button(archive, sizeof archive, session, text);
    // The archive is a zip, which Chromium questions as it does most kinds of file.
    if (chrome_may_ask(chromium, session->files, session->file_count) || (chromium && archive_len > 0))
      build_chrome_note(note, sizeof note, text);
    *len = build_index_page(page, PAGE_SIZE, page_template, list, section, note, text, archive, texts);
  } else {
    free(page);
    page = nullptr;
  }
  free(texts);
  free(section);
  free(page_template);
  free(list);
  return page;
}
