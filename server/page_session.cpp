/*
 * Writes the style and script that keep an open phone page in step with its session. The script
 * holds one EventSource while the page is visible, closes it when hidden and opens a new one on
 * return. Texts go to window.ferryText, a list event makes it fetch the page again and swap in the
 * fresh file list, and an end event or a refused stream strips the page of its actions. It also
 * catches clicks on the shutdown link and asks before following it.
 */
#include "server/page_session.h"

#include <string.h>

#include "core/text_out.h"
#include "server/page_colors.h"

namespace {
// clang-format off
const char SESSION_STYLE[] =
    "<style>"
    ".fconf{position:fixed;left:0;top:0;right:0;bottom:0;z-index:9;display:flex;align-items:center;"
    "justify-content:center;background:rgba(0,0,0,.6)}"
    ".fconf-box{max-width:340px;margin:16px;padding:20px;border:1px solid " PAGE_CONTROL ";border-radius:14px;"
    "background:" PAGE_SECTION ";color:" PAGE_SECTION_TEXT ";text-align:left}"
    ".fconf-box p{margin:0;font-size:1.1rem}"
    ".fconf-do{display:flex;gap:10px;margin-top:18px}"
    ".fconf-do button{flex:1;min-height:48px;padding:12px;border:0;border-radius:12px;font:inherit;font-weight:600}"
    ".fconf-no{background:" PAGE_CONTROL ";color:" PAGE_ACCENT_ON_CONTROL "}"
    ".fconf-yes{background:" PAGE_FAILURE_FILL ";color:" PAGE_TEXT "}"
    ".fended{margin:24px 0;color:" PAGE_FAILURE ";font-size:1.5rem;font-weight:700}"
    "</style>";
// clang-format on

// EventSource ends a stream refused with a status (410: the session is gone) and retries one that
// broke; only the first means the session ended. Thumbnails already shown move into the fresh list
// by their address, so that a list change neither reloads nor flickers them.
const char SESSION_SCRIPT[] =
    ">(function(){"
    "var d=document.getElementById('fsess').dataset,es=null,v=+d.v,busy=0,again=0,ended=0,"
    "sq=d.s?'s='+encodeURIComponent(d.s)+'&':'';"
    "function each(sel,f,root){[].forEach.call((root||document).querySelectorAll(sel),f)}"
    "function open(){"
    "if(es||ended||!window.EventSource||document.hidden)return;"
    "es=new EventSource(location.pathname.replace(/\\/$/,'')+'/events?'+sq+'v='+v);"
    "es.onmessage=function(e){if(window.ferryText)window.ferryText(e.lastEventId,e.data)};"
    "es.addEventListener('list',follow);"
    "es.addEventListener('ended',end);"
    "function gone(k){return function(){shut();ended=1;if(window.ferryGone)window.ferryGone(k)}}"
    "es.addEventListener('private',gone('private'));"
    "es.addEventListener('rekey',gone('rekey'));"
    "es.onerror=function(){if(es&&es.readyState==2)end()}}"
    "function shut(){if(es){es.close();es=null}}"
    "function swap(doc,id){"
    "var old=document.getElementById(id),n=doc.getElementById(id),keep={};"
    "if(!old||!n)return;"
    "n=document.adoptNode(n);"
    "each('img',function(i){keep[i.dataset.t||i.getAttribute('src')]=i},old);"
    "each('img',function(i){var k=keep[i.dataset.t||i.getAttribute('src')];if(k)i.parentNode.replaceChild(k,i)},n);"
    "old.parentNode.replaceChild(n,old)}"
    "function follow(){"
    "if(busy){again=1;return}"
    "busy=1;"
    "fetch(location.href,{cache:'no-store'}).then(function(r){return r.text()}).then(function(t){"
    "if(ended)return;"
    "var doc=new DOMParser().parseFromString(t,'text/html'),s=doc.getElementById('fsess');"
    "if(s)v=+s.dataset.v;"
    "swap(doc,'ferry-files');swap(doc,'ferry-all');"
    "document.dispatchEvent(new Event('filelist'))"
    "}).catch(function(){}).then(function(){busy=0;if(again){again=0;follow()}})}"
    "function end(){"
    "if(ended)return;"
    "ended=1;shut();"
    "each('.fconf,#up,#tx-send,.keep,#fpick,.fcb,a[href*=\"/dl/\"],a[href*=\"/all\"],a[href$=\"/shutdown\"]',"
    "function(e){e.parentNode.removeChild(e)});"
    "var p=document.createElement('p'),f=document.getElementById('ferry-files');"
    "p.className='fended';p.setAttribute('role','status');p.textContent=d.ended;"
    "if(f){f.innerHTML='';f.appendChild(p)}else document.body.insertBefore(p,document.body.firstChild)}"
    "function ask(href){"
    "var back=document.activeElement,w=document.createElement('div');"
    "w.className='fconf';"
    "w.innerHTML='<div class=\"fconf-box\" role=\"dialog\" aria-modal=\"true\" aria-labelledby=\"fconf-q\">"
    "<p id=\"fconf-q\"></p><div class=\"fconf-do\"><button type=\"button\" class=\"fconf-no\"></button>"
    "<button type=\"button\" class=\"fconf-yes\"></button></div></div>';"
    "var no=w.querySelector('.fconf-no'),yes=w.querySelector('.fconf-yes');"
    "w.querySelector('p').textContent=d.ask;no.textContent=d.no;yes.textContent=d.yes;"
    "function done(){if(w.parentNode)w.parentNode.removeChild(w);if(back&&back.focus)back.focus()}"
    "no.onclick=done;"
    "yes.onclick=function(){location.href=href};"
    "w.onclick=function(e){if(e.target==w)done()};"
    "w.onkeydown=function(e){"
    "if(e.key=='Escape'){e.preventDefault();done()}"
    "else if(e.key=='Tab'){e.preventDefault();(document.activeElement==no?yes:no).focus()}};"
    "document.body.appendChild(w);no.focus()}"
    "document.addEventListener('click',function(e){"
    "var a=e.target.closest?e.target.closest('a[href$=\"/shutdown\"]'):null;"
    "if(!a||ended||e.defaultPrevented)return;"
    "e.preventDefault();ask(a.getAttribute('href'))});"
    "document.addEventListener('visibilitychange',function(){if(document.hidden)shut();else open()});"
    "open()"
    "})()</script>";
}  // namespace

// The script tag is its own settings record: the script finds it by the id "fsess" and reads its
// dataset, so the attributes must be written before the script text.
size_t build_page_session(char* out_buffer, size_t cap, const UiText* text, const char* stamp, uint32_t list_version) {
  TextOut out = text_out(out_buffer, cap);
  out_text(&out, SESSION_STYLE);
  out_text(&out, "<script id=\"fsess\"");
  // The script puts a stamp it finds here, encoded, into the stream's query as "s", ahead of "v".
  out_data_attribute(&out, "s", stamp ? stamp : "");
  // The version this page was built from, sent back when the stream opens. If it is 4 and the list
  // is by then at 6, message_stream_next sends a list event first; follow() then takes the new
  // version from the fetched page, so a later reopening does not ask with the old one.
  out_number_attribute(&out, "v", (long long)list_version);
  // Shown by end() in place of the files. A private or rekey event takes another way: it closes
  // the stream and calls ferryGone, leaving the files on the page.
  out_data_attribute(&out, "ended", text->session_ended);
  // These three fill the dialog through textContent, so markup in them stays plain text. Focus
  // starts on the "no" button, Tab moves between the two, and Escape or a press outside closes it.
  out_data_attribute(&out, "ask", text->end_confirm);
  out_data_attribute(&out, "yes", text->end_confirm_end);
  out_data_attribute(&out, "no", text->end_confirm_cancel);
  // Begins with the ">" that ends the opening tag, so an attribute added after it would become
  // script text. List events arriving during a fetch only set "again": three of them cause one
  // more fetch. A stream reopened after hiding is a new EventSource without a last id, so the kept
  // texts come again and the text list drops those it has shown.
  out_text(&out, SESSION_SCRIPT);
  return out.len;
}
