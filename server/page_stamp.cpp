/*
 * Finds a parameter in a request target's query without copying it, and judges the page stamp by
 * length and bytes. The spans point into the head's own target.
 */
#include "server/page_stamp.h"

#include <string.h>

Span query_parameter(const RequestHead* head, const char* name) {
  const size_t name_len = strlen(name);
  const char* end = head->target.at ? head->target.at + head->target.len : nullptr;
  const char* query = end ? (const char*)memchr(head->target.at, '?', head->target.len) : nullptr;
  if (!query) return {nullptr, 0};
  const char* fragment = (const char*)memchr(query, '#', (size_t)(end - query));
  if (fragment) end = fragment;
  for (const char* p = query + 1; p < end;) {
    const char* amp = (const char*)memchr(p, '&', (size_t)(end - p));
    const char* param_end = amp ? amp : end;
    // The length test keeps p[name_len] inside this parameter: "s=" gives an empty value, "s"
    // alone or "size=3" no match.
    if ((size_t)(param_end - p) > name_len && memcmp(p, name, name_len) == 0 && p[name_len] == '=')
      return {p + name_len + 1, (size_t)(param_end - p) - name_len - 1};
    p = param_end + 1;
  }
  return {nullptr, 0};
}

StampVerdict check_page_stamp(const RequestHead* head, const char* session_stamp) {
  const Span stamp = query_parameter(head, "s");
  if (!stamp.at) return STAMP_NONE;
  // A session without a stamp matches nothing, not even an empty "s=".
  const bool same =
      session_stamp[0] != '\0' && strlen(session_stamp) == stamp.len && memcmp(stamp.at, session_stamp, stamp.len) == 0;
  return same ? STAMP_THIS_SESSION : STAMP_OTHER_SESSION;
}
