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
#include "server/file_twins.h"
#include "server/page_colors.h"
#include "server/message_section.h"
#include "server/page_session.h"
#include "server/thumbs.h"
#include "server/zip_layout.h"

namespace {
// One piece of markup or one style rule a line, the colours joined in.
// clang-format off
// The page without a template beside the executable: a template like any other, filled the same
// way. It keeps the plain page's words: no donation line.
const char BUILT_IN_PAGE[] =
    "<html lang='{{LANG}}'><body style='background:" PAGE_BACKGROUND ";color:" PAGE_TEXT ";text-align:center;"
    "font-family:sans-serif;'><h1>{{TITLE}}</h1>{{TEXTS}}{{UPLOAD}}<div id='ferry-all'>{{DOWNLOAD_ALL}}</div>"
    "{{CHROME_NOTE}}<div id='ferry-files'>{{FILE_LIST}}</div><br><a href='{{LINK_BASE}}/shutdown'>{{EXIT_BTN}}</a>"
    "</body></html>";

// The upload section: its own style, so that it looks the same in the template and the built-in
// page, and touch targets of 48 px. The file input covers its label unseen, so that a tap on the
// label is a tap on the input in every phone browser.
const char UPLOAD_STYLE[] =
    "<style>"
    ".up{margin:0 0 24px;padding:16px;border:1px solid " PAGE_CONTROL ";border-radius:14px;background:" PAGE_SECTION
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
// each row telling its percent and speed while it runs. A file refused because the address sends
// too many at once (other tabs of the phone: 429) waits as the answer says and goes again, for up
// to ten minutes. Names and answers reach the page only as text (textContent), never as markup.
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
    "if(x.status==429&&(j.tries=(j.tries||0)+1)<=600){"
    "j.bar.style.width='0';busy=0;queue.unshift(j);"
    "return setTimeout(next,1000*(+x.getResponseHeader('Retry-After')||1))}"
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

// One row: ROW_HEAD, then the link: its base, index and stamp go into LINK_HEAD, followed by its
// accessible name (the word, a blank, the name, the kind's word and the size, escaped) and
// LABEL_TAIL; then the kind's mark (MARK_HEAD: the kind's number, " t" where a thumbnail covers it,
// the kind's word, the kind's number), the thumbnail (THUMB: the base, index and stamp), MARK_TAIL;
// then NAME_HEAD, the word, a blank, the name, a twin's FOLDER_HEAD and folder, SIZE_HEAD, the size,
// and ROW_TAIL, which closes the link and the row.
const char LINK_HEAD[] = "<a href='%s/dl/%d%s' class='btn btn-download f' aria-label='";
const char LABEL_TAIL[] = "'>";
const char LABEL_SEPARATOR[] = ", ";
const char MARK_HEAD[] = "<span class='fm k%d%s' role='img' aria-label='%s'><svg><use href='#fk%d'/></svg>";
// The thumbnail's address waits in data-t: the script adds the edge for the screen's density.
const char THUMB[] = "<img data-t='%s/thumb/%d%s' alt='' loading='lazy' onerror='ferryThumb(this)'>";
const char MARK_TAIL[] = "</span>";
const char NAME_HEAD[] = "<span class='fx'><span class='fn'>";
const char FOLDER_HEAD[] = "</span><span class='fd'>";
const char SIZE_HEAD[] = "</span><span class='fs'>";
// Each link stands in a row of its own, where the page's script puts the row's check box.
const char ROW_HEAD[] = "<div class='fr'>";
const char ROW_TAIL[] = "</span></span></a></div>";
const size_t INDEX_DIGITS = 2;                        // of MAX_FILES - 1
const size_t STAMP_QUERY_SIZE = 3 + PAGE_STAMP_SIZE;  // "?s=", the stamp and a NUL
static_assert(MAX_FILES - 1 < 100, "a list index has at most INDEX_DIGITS digits");
static_assert(KIND_COUNT <= 10, "a kind's number is one digit");
// The accessible name's words besides the name, every byte of them escaped.
const size_t LABEL_WORDS_LIMIT =
    (LINK_WORD_LIMIT + 1 + 3 * (sizeof LABEL_SEPARATOR - 1) + KIND_WORD_LIMIT + SIZE_TEXT_SIZE + TWIN_FOLDER_LIMIT) *
    HTML_ESCAPE_LONGEST;
const size_t LINK_MARKUP_LIMIT =
    sizeof ROW_HEAD + (sizeof LINK_HEAD + LINK_BASE_SIZE + INDEX_DIGITS + STAMP_QUERY_SIZE) + LABEL_WORDS_LIMIT +
    sizeof LABEL_TAIL + (sizeof MARK_HEAD + 2 + KIND_WORD_LIMIT * 6) +
    (sizeof THUMB + LINK_BASE_SIZE + INDEX_DIGITS + STAMP_QUERY_SIZE) + sizeof MARK_TAIL + sizeof NAME_HEAD +
    LINK_WORD_LIMIT + 1 + sizeof FOLDER_HEAD + TWIN_FOLDER_LIMIT * HTML_ESCAPE_LONGEST + sizeof SIZE_HEAD +
    SIZE_TEXT_SIZE + sizeof ROW_TAIL;
const size_t LINK_LIMIT = LINK_MARKUP_LIMIT + 2 * LINK_NAME_LIMIT * HTML_ESCAPE_LONGEST;
const size_t LIST_STYLE_LIMIT = 4096;
// The bar for the chosen files: its words (each a text of at most PICK_WORD_LIMIT bytes, escaped),
// a triple of numbers for each file, and its script.
const size_t PICK_WORD_LIMIT = 64;
const size_t PICK_SIZES_LIMIT = MAX_FILES * (INDEX_DIGITS + 2 * 20 + 3);
const size_t PICK_LIMIT = 6 * PICK_WORD_LIMIT * HTML_ESCAPE_LONGEST + PICK_SIZES_LIMIT + 3072;
// 32 x (2,323 + 2 x 765 x 6) = 368,096 bytes of links, and the list's style, the bar and the
// notice besides.
static_assert(FILE_LIST_SIZE >= MAX_FILES * LINK_LIMIT + LIST_STYLE_LIMIT + PICK_LIMIT + LIST_NOTICE_SIZE,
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
    ".fs,.fd{display:block;margin-top:4px;font-size:.85rem;font-weight:400;color:" PAGE_MUTED "}"
    ".fd{color:" PAGE_SECTION_TEXT ";overflow-wrap:anywhere}"
    // A check box over each row's right end, its whole height and 56 px wide: a thumb's target.
    ".fr{position:relative}.fc+a.f{padding-right:64px}"
    ".fc{position:absolute;top:0;right:0;bottom:0;width:56px;display:flex;align-items:center;"
    "justify-content:center;cursor:pointer}"
    ".fc input{width:26px;height:26px;margin:0;accent-color:" PAGE_ACCENT "}"
    ".fpick{position:sticky;bottom:0;z-index:1;padding:8px 0;background:" PAGE_BACKGROUND "}"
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

static_assert(THUMB_SHOWN_PX == 96, "the list's style shows a thumbnail in a box of THUMB_SHOWN_PX");

// Each thumbnail is asked for at the size it is shown (px, the box's CSS pixels) times the
// screen's density, rounded up to a whole one and at most dpr: a picture as sharp as the text
// beside it. Rows added later (the list following the PC's) get theirs as they appear. A
// thumbnail that is not made yet fails (503) and hides; the script then asks, a little later each
// time (the server's thumb_retry_ms, once more each time, up to thumb_retry_most_ms, both on the
// script's tag) and a bounded number of times, whether it is ready, and loads it when it is. Any
// other answer (404: none will be made) leaves the mark alone.
const char THUMB_SCRIPT_TAG[] = "<script id='fthumb'";
const char THUMB_SCRIPT[] =
    ">function ferryThumbUrl(i){"
    "var d=document.getElementById('fthumb').dataset,u=i.dataset.t;"
    "return u+(u.indexOf('?')<0?'?':'&')+'w='+d.px*Math.min(+d.dpr,Math.max(1,Math.ceil(window.devicePixelRatio||1)))}"
    "function ferryThumbs(){document.querySelectorAll('img[data-t]:not([src])').forEach(function(i){"
    "i.src=ferryThumbUrl(i)})}"
    "new MutationObserver(ferryThumbs).observe(document.documentElement,{childList:true,subtree:true});"
    "document.addEventListener('filelist',ferryThumbs);"
    "function ferryThumb(i){"
    "var d=document.getElementById('fthumb').dataset,n=+(i.dataset.n||0),u=ferryThumbUrl(i);"
    "i.style.visibility='hidden';"
    "if(n>=30)return;"
    "i.dataset.n=n+1;"
    "setTimeout(function(){fetch(u,{method:'HEAD',cache:'no-store'}).then(function(r){"
    "if(r.status==503)return ferryThumb(i);"
    "if(r.ok){i.onload=function(){i.style.visibility=''};i.src=u+'&'+(n+1)}},function(){})},"
    "Math.min(d.retry*(n+1),+d.most))}</script>";
const size_t NUMBER_ATTRIBUTE_LIMIT = 40;  // ` data-<name>="<number>"` for a short name
const size_t THUMB_SCRIPT_SIZE = sizeof THUMB_SCRIPT_TAG + 4 * NUMBER_ATTRIBUTE_LIMIT + sizeof THUMB_SCRIPT;
static_assert(MESSAGE_LIST_SECTION_SIZE + PAGE_SESSION_SIZE <= MESSAGES_SECTION_SIZE, "the texts' room holds both");
static_assert(sizeof LIST_STYLE + THUMB_SCRIPT_SIZE <= LIST_STYLE_LIMIT, "the list's style fits its room");

// The thumbnails' script with the server's waits on its tag. Its length.
size_t build_thumb_script(char* out_buffer, size_t cap, const ServerLimits* limits) {
  TextOut out = text_out(out_buffer, cap);
  out_text(&out, THUMB_SCRIPT_TAG);
  out_number_attribute(&out, "retry", limits->thumb_retry_ms);
  out_number_attribute(&out, "most", limits->thumb_retry_most_ms);
  out_number_attribute(&out, "px", THUMB_SHOWN_PX);
  out_number_attribute(&out, "dpr", THUMB_DENSITY_MOST);
  out_text(&out, THUMB_SCRIPT);
  return out.len;
}

// The chosen files' bar: hidden until the script shows it, a link it points at the chosen file
// alone or at "/all/<name>?f=<entries>" (the archive of those files, in the list's order), with
// their count and size. The path before "/dl/N" of the first chosen row, and its query, carry over
// to that link. The rows' check boxes are the script's own: without a script nothing is offered
// that cannot be used. The choice is kept by entry and checked again against the rows whenever
// the list's markup is replaced ('filelist'): an entry without a row leaves it.
const char PICK_BAR_TAIL[] = "><a class='btn btn-download btn-all' href='#'></a></div>";
const char PICK_SCRIPT[] =
    "<script>(function(){"
    "if(window.ferryPick)return;window.ferryPick=1;"
    "var chosen={},rows={},names={};"
    "function bar(){return document.getElementById('fpick')}"
    "function entry(a){var m=/\\/dl\\/(\\d+)/.exec(a.getAttribute('href')||'');return m?m[1]:null}"
    // A size as the page writes it: B and kB whole, MB and GB with one decimal, rounded down.
    "function shown(b,d){var u=[[1e9,'GB'],[1e6,'MB'],[1e3,'kB']];"
    "for(var k=0;k<3;k++)if(b>=u[k][0]){if(k==2)return Math.floor(b/1e3)+' kB';"
    "var t=Math.floor(b/(u[k][0]/10));return Math.floor(t/10)+d.mark+t%10+' '+u[k][1]}return b+' B'}"
    "function dress(){"
    "var b=bar();if(!b)return;var d=b.dataset,seen={},links=document.querySelectorAll('a.f');rows={};"
    "for(var k=0;k<links.length;k++){"
    "var a=links[k],i=entry(a),r=a.parentNode,n=a.querySelector('.fn'),t=n?n.textContent:'';"
    "if(i===null)continue;"
    "if(t.indexOf(d.word+' ')==0)t=t.slice(d.word.length+1);"
    "seen[i]=1;rows[i]=a;names[i]=t;"
    "if(!r.classList.contains('fr'))continue;"
    "if(!r.querySelector('.fcb')){"
    "var l=document.createElement('label'),c=document.createElement('input'),f=a.querySelector('.fd');"
    "l.className='fc';c.type='checkbox';c.className='fcb';c.value=i;"
    "c.setAttribute('aria-label',d.choose+' '+t+(f?', '+f.textContent:''));"
    "l.appendChild(c);r.insertBefore(l,a)}"
    "r.querySelector('.fcb').checked=!!chosen[i]}"
    "for(var j in chosen)if(!seen[j])delete chosen[j];"
    "show()}"
    "function show(){"
    "var b=bar();if(!b)return;var d=b.dataset,s={},ids=[],bytes=0,zip=22,named={};"
    "(d.sizes||'').split(' ').forEach(function(p){var q=p.split(':');if(q.length==3)s[q[0]]=[+q[1],+q[2]]});"
    "for(var i in chosen)if(rows[i]){ids.push(+i);if(s[i]){bytes+=s[i][0];zip+=s[i][1]}}"
    "ids.sort(function(x,y){return x-y});"
    // A name met before in the archive takes " (2)" in both of its headers.
    "ids.forEach(function(i){var n=names[i].toLowerCase();if(named[n])zip+=8;named[n]=1});"
    "b.hidden=!ids.length;if(!ids.length)return;"
    "var o=b.querySelector('a'),first=rows[ids[0]];"
    "if(ids.length==1){o.href=first.getAttribute('href');o.textContent=d.one.replace('%s',shown(bytes,d));return}"
    "var q=first.search;"
    "o.href=first.pathname.replace(/\\/dl\\/\\d+$/,'')+'/all/'+encodeURIComponent(d.name.replace('%d',ids.length))+"
    "'?f='+ids.join(',')+(q?'&'+q.slice(1):'');"
    "o.textContent=d.many.replace('%d',ids.length).replace('%s',shown(zip,d))}"
    "document.addEventListener('change',function(e){var c=e.target;"
    "if(!c.classList||!c.classList.contains('fcb'))return;"
    "if(c.checked)chosen[c.value]=1;else delete chosen[c.value];show()});"
    "document.addEventListener('filelist',dress);"
    "dress()})()</script>";

// The bar for files[0, count) with `name_lens` their base names' lengths: each file's entry, size
// and bytes in the archive (the data and both headers, its name in each; the script adds a renamed
// twin's number), so that the button tells the size of what it takes. Its length; 0 when it does not fit `cap`.
size_t build_pick_bar(char* out_buffer, size_t cap, const ListedFile* files, const size_t* name_lens, int count,
                      const UiText* text) {
  const int64_t MEMBER_BYTES = 30 + 9 + 16 + 46 + 9, ZIP64_BYTES = 20 + 8 + 20;
  TextOut out = text_out(out_buffer, cap);
  out_text(&out, "<div id='fpick' class='fpick' hidden aria-live='polite'");
  out_data_attribute(&out, "word", text->download);
  out_data_attribute(&out, "choose", text->pick_choose);
  out_data_attribute(&out, "one", text->pick_one);
  out_data_attribute(&out, "many", text->pick_many);
  out_data_attribute(&out, "name", text->archive_name);
  out_data_attribute(&out, "mark", text->decimal_mark);
  out_text(&out, " data-sizes='");
  for (int i = 0; i < count; i++) {
    const int64_t size = files[i].size < 0 ? 0 : files[i].size > INT64_MAX / 2 ? INT64_MAX / 2 : files[i].size;
    const int64_t zip = size + MEMBER_BYTES + 2 * (int64_t)name_lens[i] + (size >= ZIP_32_LIMIT ? ZIP64_BYTES : 0);
    out_format(&out, i > 0 ? " %d:" : "%d:", files[i].index >= 0 ? files[i].index : i);
    out_number(&out, size);
    out_text(&out, ":");
    out_number(&out, zip);
  }
  out_text(&out, "'");
  out_text(&out, PICK_BAR_TAIL);
  out_text(&out, PICK_SCRIPT);
  return out.cut ? 0 : out.len;
}

const char* kind_word(FileKind kind, const UiText* text) {
  const char* words[KIND_COUNT] = {text->kind_picture,  text->kind_video,   text->kind_music,
                                   text->kind_document, text->kind_archive, text->kind_other};
  return kind >= 0 && kind < KIND_COUNT ? words[kind] : text->kind_other;
}

// "?s=<stamp>" into out (STAMP_QUERY_SIZE bytes), or "" for no stamp.
void stamp_query(char* out, const char* stamp) {
  if (stamp && stamp[0] != '\0')
    snprintf(out, STAMP_QUERY_SIZE, "?s=%.*s", PAGE_STAMP_LENGTH, stamp);
  else
    out[0] = '\0';
}

// The kind's mark, and over it the thumbnail when the link shows one.
void put_mark(TextOut* out, int index, const char* name, bool thumbnail, const UiText* text, const char* link_base,
              const char* query) {
  const FileKind kind = file_kind(name);
  char word[KIND_WORD_LIMIT * 6 + 1];
  TextOut escaped = text_out(word, sizeof word);
  const char* shown = kind_word(kind, text);
  out_html(&escaped, shown, strlen(shown));
  char piece[sizeof MARK_HEAD + 2 + sizeof word + LINK_BASE_SIZE + STAMP_QUERY_SIZE];
  snprintf(piece, sizeof piece, MARK_HEAD, (int)kind, thumbnail ? " t" : "", word, (int)kind);
  out_text(out, piece);
  if (thumbnail) {
    snprintf(piece, sizeof piece, THUMB, link_base, index, query);
    out_text(out, piece);
  }
  out_text(out, MARK_TAIL);
}

// What a screen reader says for the link, HTML-escaped: "Download foto.jpg, picture, 3.5 MB", with
// a twin's folder after the name; a size that is not known is left out, as the link shows none.
void put_label(TextOut* out, const ListedFile* file, const char* name, size_t name_len, const char* folder,
               const UiText* text) {
  char size[SIZE_TEXT_SIZE] = "";
  if (file->size >= 0) {
    TextOut size_text = text_out(size, sizeof size);
    out_byte_size(&size_text, file->size, text);
  }
  const char* kind = kind_word(file_kind(name), text);
  out_html(out, text->download, strlen(text->download));
  out_text(out, " ");
  out_html(out, name, name_len);
  if (folder[0]) {
    out_text(out, LABEL_SEPARATOR);
    out_html(out, folder, strlen(folder));
  }
  out_text(out, LABEL_SEPARATOR);
  out_html(out, kind, strlen(kind));
  if (size[0] == '\0') return;
  out_text(out, LABEL_SEPARATOR);
  out_html(out, size, strlen(size));
}

// One whole link into `out`, which holds LINK_LIMIT bytes; `folder` is "" but for a twin.
void put_link(TextOut* out, int index, const ListedFile* file, const char* name, size_t name_len, const char* folder,
              const UiText* text, const char* link_base, const char* query) {
  char head[sizeof LINK_HEAD + LINK_BASE_SIZE + 16 + STAMP_QUERY_SIZE];
  snprintf(head, sizeof head, LINK_HEAD, link_base, index, query);
  out_text(out, ROW_HEAD);
  out_text(out, head);
  put_label(out, file, name, name_len, folder, text);
  out_text(out, LABEL_TAIL);
  put_mark(out, index, name, file->thumbnail, text, link_base, query);
  out_text(out, NAME_HEAD);
  out_text(out, text->download);
  out_text(out, " ");
  out_html(out, name, name_len);
  if (folder[0]) {
    out_text(out, FOLDER_HEAD);
    out_html(out, folder, strlen(folder));
  }
  out_text(out, SIZE_HEAD);
  if (file->size >= 0) out_byte_size(out, file->size, text);  // unknown: no size rather than a wrong one
  out_text(out, ROW_TAIL);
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
    for (const char* end = strstr(list, ROW_TAIL); end; end = strstr(end + 1, ROW_TAIL)) {
      size_t whole = (size_t)(end - list) + sizeof ROW_TAIL - 1;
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

// The session's listed files as their links show them (FILE_LIST_SIZE bytes), each under its
// list entry's index: the size they had when listed, or measured now when that is unknown. A file
// taken out of the share has no link.
void build_listed_files(char* list, const ShareSession* session, const UiText* text, const char* link_base) {
  ListedFile files[MAX_FILES];
  const int entries = session->file_count.load();
  int count = 0;
  for (int i = 0; i < entries && i < MAX_FILES; i++) {
    if (!session_file_listed(session, i)) continue;
    int64_t size = session->file_sizes[i];
    if (size < 0 && path_kind(session->files[i], &size) != PATH_FILE) size = -1;
    files[count++] = {session->files[i], size, thumbs_offered(session->thumbs, session->files[i]), i};
  }
  build_file_list(list, FILE_LIST_SIZE, files, count, text, &session->limits, link_base, session->page_stamp);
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
                       const ServerLimits* limits, const char* link_base, const char* stamp) {
  TextOut out = text_out(list, cap);
  if (count <= 0) return 0;
  char query[STAMP_QUERY_SIZE];
  stamp_query(query, stamp);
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
  const char* paths[MAX_FILES];
  size_t name_lens[MAX_FILES] = {0};
  for (int i = 0; i < count && i < MAX_FILES; i++) paths[i] = files[i].path;
  bool whole = true;
  for (int i = 0; i < count; i++) {
    char* copy = strdup(files[i].path);
    TextOut one = text_out(link, LINK_LIMIT);
    if (copy) {
      const char* name = base_name(copy);
      char folder[TWIN_FOLDER_LIMIT + 1] = "";
      if (i < MAX_FILES) twin_folder(paths, count < MAX_FILES ? count : MAX_FILES, i, folder, sizeof folder);
      const size_t name_len = utf8_whole_prefix(name, strlen(name), LINK_NAME_LIMIT);
      if (i < MAX_FILES) name_lens[i] = strlen(name);
      put_link(&one, files[i].index >= 0 ? files[i].index : i, &files[i], name, name_len, folder, text, link_base,
               query);
    }
    free(copy);
    size_t keep = i + 1 < count ? notice_room : 0;
    bool fits = copy && out.len + one.len + keep <= cap - 1;
    if (fits) out_span(&out, link, one.len);
    if (!fits) {
      // Never a silent gap: the page says how many files it could not list.
      size_t len = format_notice(notice, sizeof notice, text, count - i);
      if (len > 0 && out.len + len <= cap - 1) out_span(&out, notice, len);
      whole = false;
      break;
    }
  }
  free(link);
  // Choosing among fewer than two files is what a link already does.
  char* bar = whole && count >= 2 && count <= MAX_FILES ? (char*)malloc(PICK_LIMIT) : nullptr;
  const size_t bar_len = bar ? build_pick_bar(bar, PICK_LIMIT, files, name_lens, count, text) : 0;
  if (bar_len > 0 && out.len + bar_len <= cap - 1) out_span(&out, bar, bar_len);
  free(bar);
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
                        const char* archive_button, const char* texts_section, const char* link_base) {
  if (!upload_section) upload_section = "";
  if (!texts_section) texts_section = "";
  if (!chrome_note) chrome_note = "";
  if (!archive_button) archive_button = "";
  if (!link_base) link_base = "";
  TextOut out = text_out(page, cap);
  out_text(&out, INDEX_HEADER);
  if (!page_template) page_template = BUILT_IN_PAGE;
  const Placeholder placeholders[] = {
      placeholder("{{TITLE}}", text->ready_title),    placeholder("{{FILE_LIST}}", file_list),
      placeholder("{{EXIT_BTN}}", text->end_session), placeholder("{{DONATE_TEXT}}", text->donate),
      placeholder("{{UPLOAD}}", upload_section),      placeholder("{{LANG}}", text->page_language),
      placeholder("{{CHROME_NOTE}}", chrome_note),    placeholder("{{DOWNLOAD_ALL}}", archive_button),
      placeholder("{{TEXTS}}", texts_section),        placeholder("{{LINK_BASE}}", link_base),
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
  // A page asked for under the key keeps every link under it, so that it works while the share
  // is private (and the key never leaves the page for another site: INDEX_HEADER).
  char link_base[LINK_BASE_SIZE] = "";
  if (keyed) snprintf(link_base, sizeof link_base, "/r/%s", session->receive_key);
  if (list && page && texts && (section || !receiving)) {
    // The version is read before the list: a change between the two is told to the page again.
    const uint32_t version = session->list_version.load();
    const size_t texts_len = build_message_list_section(texts, MESSAGES_SECTION_SIZE, text);
    build_page_session(texts + texts_len, MESSAGES_SECTION_SIZE - texts_len, text, session->page_stamp, version);
    // A session that only receives, with receiving off, offers nothing: say so instead of a blank page.
    if (session_listed_count(session) == 0 && !receiving)
      build_nothing_offered(list, FILE_LIST_SIZE, text);
    else
      build_listed_files(list, session, text, link_base);
    // Without the key, only the word that the code must be scanned again to send files. With it
    // the text box comes first: a text is the quicker thing to send.
    if (section && keyed) {
      const size_t box_len = build_message_send_box(section, UPLOAD_SECTION_SIZE, text);
      build_upload_section(section + box_len, UPLOAD_SECTION_SIZE - box_len, text);
    }
    if (section && !keyed) build_scan_again_line(section, UPLOAD_SECTION_SIZE, text);
    char archive[ARCHIVE_BUTTON_SIZE];
    const size_t archive_len = build_archive_button(archive, sizeof archive, session, text, link_base);
    // The archive is a zip, which Chromium questions as it does most kinds of file.
    if (chrome_may_ask(chromium, session->files, session->file_count) || (chromium && archive_len > 0))
      build_chrome_note(note, sizeof note, text);
    *len = build_index_page(page, PAGE_SIZE, page_template, list, section, note, text, archive, texts, link_base);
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
