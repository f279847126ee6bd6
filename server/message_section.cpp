/*
 * Writes two pieces of the phone's page into a caller's buffer, each as style or markup followed
 * by the script that runs it. Translated words and limits travel as data attributes on the outer
 * element, where the script reads them through dataset, so attribute names here and property names
 * in the scripts must stay the same. The list's script offers ferryText and ferryGone on window
 * for the page's stream to call. The send box works alone, posting its text with XMLHttpRequest.
 * Its look comes partly from MESSAGE_STYLE, which only the list section writes.
 */
#include "server/message_section.h"

#include <string.h>

#include "core/text_out.h"
#include "core/message_shelf.h"
#include "server/page_colors.h"

namespace {
// clang-format off
const char MESSAGE_STYLE[] =
    "<style>"
    ".tx{margin:0 0 24px;text-align:left}"
    ".tx h2,.tx-send h2{margin:0 0 12px;font-size:1.1rem}"
    ".tx-item{margin:0 0 12px;padding:14px;border:1px solid " PAGE_CONTROL ";border-radius:14px;background:"
    PAGE_SECTION ";color:" PAGE_SECTION_TEXT "}"
    ".tx-text{white-space:pre-wrap;overflow-wrap:anywhere;max-height:40vh;overflow:auto;font-size:1rem}"
    ".tx-text a{color:" PAGE_ACCENT "}"
    ".tx-do{display:flex;align-items:center;gap:12px;margin-top:10px}"
    ".tx-copy,.tx-go{min-height:48px;padding:12px 20px;border:0;border-radius:12px;background:" PAGE_ACCENT_FILL ";color:"
    PAGE_TEXT ";font:inherit;font-weight:600}"
    ".tx-note{font-size:.9rem;color:" PAGE_SUCCESS "}"
    ".tx-send{margin:0 0 16px;padding:16px;border:1px solid " PAGE_CONTROL ";border-radius:14px;background:"
    PAGE_SECTION ";color:" PAGE_SECTION_TEXT ";text-align:left}"
    ".tx-send textarea{display:block;width:100%;box-sizing:border-box;min-height:96px;margin:0 0 10px;padding:12px;"
    "border:1px solid " PAGE_CONTROL ";border-radius:12px;background:" PAGE_BACKGROUND ";color:" PAGE_TEXT
    ";font:inherit;font-size:1rem;resize:vertical}"
    ".tx-go{width:100%}"
    ".tx-state{min-height:1.2em;margin:10px 0 0;font-size:.9rem}"
    ".tx-state.ok{color:" PAGE_SUCCESS "}.tx-state.bad{color:" PAGE_FAILURE "}"
    ".tx-gone{padding:12px;border-radius:12px;background:" PAGE_SECTION ";color:" PAGE_FAILURE "}"
    "</style>";

// Texts come as base64 of their UTF-8, so that no byte of them can end an event; the page's one
// stream (server/page_session.h) hands each to ferryText, the same text again after a reconnect
// too. Each new one goes on top; the page keeps as many as the PC does. A link is cut before
// trailing punctuation, which belongs to the sentence around it. When the stream ends because the
// page may no longer see the share (it became private, or the key changed), ferryGone says why on
// top.
const char MESSAGE_LIST_SCRIPT[] =
    "<script>(function(){"
    "var s=document.getElementById('tx'),d=s.dataset,list=document.getElementById('tx-list'),seen={};"
    "if(!window.EventSource)return;"
    "function decode(b){var r=atob(b),a=new Uint8Array(r.length);"
    "for(var i=0;i<r.length;i++)a[i]=r.charCodeAt(i);return new TextDecoder().decode(a)}"
    "function el(tag,cls,parent){var e=document.createElement(tag);e.className=cls;parent.appendChild(e);return e}"
    "function fill(box,t){var re=/https?:\\/\\/[^\\s<>\"']+/gi,at=0,m;"
    "while((m=re.exec(t))){var u=m[0].replace(/[.,;:!?)\\]]+$/,'');"
    "box.appendChild(document.createTextNode(t.slice(at,m.index)));"
    "var a=el('a','',box);a.href=u;a.target='_blank';a.rel='noopener noreferrer';a.textContent=u;"
    "at=m.index+u.length;re.lastIndex=at}"
    "box.appendChild(document.createTextNode(t.slice(at)))}"
    "function copy(t,box,note){"
    "var a=document.createElement('textarea');a.value=t;a.setAttribute('readonly','');"
    "a.style.cssText='position:fixed;top:0;left:0;width:1px;height:1px;opacity:0';"
    "document.body.appendChild(a);a.focus();a.select();a.setSelectionRange(0,t.length);"
    "var ok=false;try{ok=document.execCommand('copy')}catch(e){}"
    "document.body.removeChild(a);"
    "if(ok){note.textContent=d.copied;return}"
    "var r=document.createRange(),sel=window.getSelection();r.selectNodeContents(box);"
    "sel.removeAllRanges();sel.addRange(r);note.textContent=d.select}"
    "function add(id,t){"
    "if(seen[id])return;seen[id]=1;"
    "var item=document.createElement('div');item.className='tx-item';"
    "var box=el('div','tx-text',item),row=el('div','tx-do',item),b=el('button','tx-copy',row),"
    "note=el('span','tx-note',row);"
    "fill(box,t);b.type='button';b.textContent=d.copy;note.setAttribute('aria-live','polite');"
    "b.onclick=function(){copy(t,box,note)};"
    "list.insertBefore(item,list.firstChild);"
    "while(list.children.length>+d.kept)list.removeChild(list.lastChild);"
    "s.hidden=false}"
    "window.ferryText=function(id,b){try{add(id,decode(b))}catch(x){}};"
    "window.ferryGone=function(k){var p=document.createElement('p');p.className='tx-gone';"
    "p.setAttribute('role','alert');p.textContent=d[k];document.body.insertBefore(p,document.body.firstChild)}"
    "})()</script>";

// The byte count is the PC's limit; a text past it is refused here rather than sent in vain.
const char MESSAGE_SEND_SCRIPT[] =
    "<script>(function(){"
    "var f=document.getElementById('tx-send'),d=f.dataset,box=document.getElementById('tx-input'),"
    "st=document.getElementById('tx-state');"
    "function say(t,ok){st.textContent=t;st.className='tx-state '+(ok?'ok':'bad')}"
    "f.onsubmit=function(e){e.preventDefault();var t=box.value;if(!t)return;"
    "if(new TextEncoder().encode(t).length>+d.limit)return say(d.long,0);"
    "var x=new XMLHttpRequest();"
    "x.open('POST',location.pathname.replace(/\\/$/,'')+'/text');"
    "x.setRequestHeader('Content-Type','text/plain;charset=UTF-8');"
    "x.onload=function(){"
    "if(x.status==204){if(box.value===t)box.value='';return say(d.sent,1)}"
    "say(x.status==403?d.off:x.status==413?d.long:x.status==400?d.bad:d.failed,0)};"
    "x.onerror=x.onabort=x.ontimeout=function(){say(d.lost,0)};"
    "x.send(t)}"
    "})()</script>";
// clang-format on
}  // namespace

// The section has to stand before its script, which looks up "tx" and "tx-list" as soon as the
// browser reaches it.
size_t build_message_list_section(char* out_buffer, size_t cap, const UiText* text) {
  TextOut out = text_out(out_buffer, cap);
  out_text(&out, MESSAGE_STYLE);
  // The tag stays open for the attributes that follow and is closed by the ">" before the heading.
  // The script's add() clears "hidden" once a text is in the list.
  out_text(&out, "<section id=\"tx\" class=\"tx\" hidden");
  out_data_attribute(&out, "copy", text->text_copy);
  out_data_attribute(&out, "copied", text->text_copied);
  out_data_attribute(&out, "select", text->text_select_copy);
  // After each insertion the script drops items from the bottom until this many remain: if it were
  // 5, a sixth text would push out the oldest.
  out_number_attribute(&out, "kept", MESSAGES_KEPT);
  // "private" and "rekey" are also the words the page's stream passes to ferryGone, which looks up
  // its message as d[k]. Renaming one means changing the stream's script too.
  out_data_attribute(&out, "private", text->page_private);
  out_data_attribute(&out, "rekey", text->pin_changed);
  out_text(&out, "><h2>");
  out_html(&out, text->text_from_pc, strlen(text->text_from_pc));
  // A text that arrives is read out, as it is put on top, without the reader going to it.
  out_text(&out, "</h2><div id=\"tx-list\" aria-live=\"polite\"></div></section>");
  // add() remembers the ids it has shown, so a text sent again after a reconnect is dropped. In
  // fill(), a 20-character link match ending in ")." becomes an 18-character link, and the two cut
  // characters go out as plain text. Where EventSource is missing, the script returns before
  // defining ferryText and ferryGone, so callers must test for them.
  out_text(&out, MESSAGE_LIST_SCRIPT);
  return out.len;
}

// The data attributes are the answers the script can show: 204 gives "sent", 403 "off", 413
// "long", 400 "bad", another status "failed", and no answer at all "lost".
size_t build_message_send_box(char* out_buffer, size_t cap, const UiText* text) {
  TextOut out = text_out(out_buffer, cap);
  out_text(&out, "<form id=\"tx-send\" class=\"tx-send\"");
  out_data_attribute(&out, "sent", text->upload_sent);
  out_data_attribute(&out, "long", text->text_too_long);
  out_data_attribute(&out, "off", text->upload_off);
  out_data_attribute(&out, "bad", text->text_unreadable);
  out_data_attribute(&out, "lost", text->upload_lost);
  out_data_attribute(&out, "failed", text->upload_failed);
  // Counted in UTF-8 bytes, as message_sink_open counts the body: an "é" is one character in the
  // box but two here. A text of exactly the limit is still sent by both rules.
  out_number_attribute(&out, "limit", MESSAGE_LIMIT);
  out_text(&out, "><h2>");
  out_html(&out, text->text_to_pc, strlen(text->text_to_pc));
  out_text(&out, "</h2><textarea id=\"tx-input\" rows=\"3\"");
  // The words land inside a quoted attribute, where a bare double quote would end it early.
  out_text(&out, " placeholder=\"");
  out_html(&out, text->text_placeholder, strlen(text->text_placeholder));
  // A submit button, so the press reaches the form's onsubmit, which prevents the browser's own
  // submission and keeps the page in place.
  out_text(&out, "\"></textarea><button id=\"tx-go\" class=\"tx-go\" type=\"submit\">");
  out_html(&out, text->upload_send, strlen(text->upload_send));
  // The script's say() replaces this paragraph's text and sets its class to ok or bad, which gives
  // the colour.
  out_text(&out, "</button><p id=\"tx-state\" class=\"tx-state\" aria-live=\"polite\"></p></form>");
  // Must follow the form, whose elements it looks up at once. On success it empties the box only
  // if the text is still the one sent, so words typed meanwhile stay.
  out_text(&out, MESSAGE_SEND_SCRIPT);
  return out.len;
}
