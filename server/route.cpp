#include "server/route.h"

#include <string.h>

#include "server/receive_key.h"

namespace {
const unsigned PAGE_METHODS = method_bit(METHOD_GET) | method_bit(METHOD_HEAD);
const unsigned UPLOAD_METHODS = method_bit(METHOD_PUT);
const unsigned TEXT_METHODS = method_bit(METHOD_POST);

// The paths served without the key. A new route is a row here and its answer in request.cpp.
struct RouteRule {
  const char* target;  // the whole target, or with `prefix` its start
  bool prefix;
  Route route;
  unsigned methods;
};
const RouteRule ROUTES[] = {
    {"/", false, ROUTE_INDEX, PAGE_METHODS},       {"/shutdown", false, ROUTE_SHUTDOWN, PAGE_METHODS},
    {"/dl/", true, ROUTE_DOWNLOAD, PAGE_METHODS},  {"/all", false, ROUTE_ARCHIVE, PAGE_METHODS},
    {"/all/", true, ROUTE_ARCHIVE, PAGE_METHODS},  {"/up/", true, ROUTE_UPLOAD, UPLOAD_METHODS},
    {"/thumb/", true, ROUTE_THUMB, PAGE_METHODS},  {"/events", false, ROUTE_EVENTS, PAGE_METHODS},
    {"/text", false, ROUTE_TEXT_IN, TEXT_METHODS},
};

bool starts_with(Span s, const char* prefix) {
  size_t n = strlen(prefix);
  return s.len >= n && memcmp(s.at, prefix, n) == 0;
}

// atoi's reading (a sign, then digits; none reads as 0) with out-of-range values reported as -1.
int read_index(const char* p, const char* end) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t value = 0;
  read_decimal(&p, end, &value);
  return value > INT32_MAX || (negative && value != 0) ? -1 : (int)value;
}

// The name after an upload prefix that ends at `from` in the target, up to the path's end.
Span upload_name(const RequestHead* head, const char* from) {
  const char* path_end = head->path.at + head->path.len;
  return {from, from < path_end ? (size_t)(path_end - from) : 0};
}

void match_plain(const RequestHead* head, RouteMatch* m) {
  const Span target = head->target;
  for (const RouteRule& rule : ROUTES) {
    if (rule.prefix ? !starts_with(target, rule.target) : !span_is(target, rule.target)) continue;
    m->route = rule.route;
    m->methods = rule.methods;
    const char* rest = target.at + strlen(rule.target);
    if (rule.route == ROUTE_DOWNLOAD || rule.route == ROUTE_THUMB) m->index = read_index(rest, target.at + target.len);
    if (rule.route == ROUTE_UPLOAD) m->name = upload_name(head, rest);
    return;
  }
}

// What follows the key: nothing, "/" or a query is the page with the upload section,
// "/up/<name>" an upload, "/text" a text.
void match_keyed(const RequestHead* head, Span rest, RouteMatch* m) {
  if (rest.len > 0 && rest.at[0] == '/' && (rest.len == 1 || rest.at[1] == '?')) rest.len = 0;
  if (rest.len == 0 || rest.at[0] == '?') {
    m->route = ROUTE_INDEX;
    m->methods = PAGE_METHODS;
  } else if (starts_with(rest, "/up/")) {
    m->route = ROUTE_UPLOAD;
    m->methods = UPLOAD_METHODS;
    m->name = upload_name(head, rest.at + 4);
  } else if (span_is(rest, "/text")) {
    m->route = ROUTE_TEXT_IN;
    m->methods = TEXT_METHODS;
  }
}
}  // namespace

void match_route(const RequestHead* head, RouteMatch* m) {
  *m = {ROUTE_NONE, 0, false, {nullptr, 0}, -1, {nullptr, 0}};
  Span rest = {nullptr, 0};
  m->keyed = split_keyed_target(head->target.at, head->target.len, &m->key.at, &m->key.len, &rest.at, &rest.len);
  if (m->keyed)
    match_keyed(head, rest, m);
  else
    match_plain(head, m);
}
