#include "server/route.h"

#include <string.h>

#include "server/receive_key.h"

namespace {
const unsigned PAGE_METHODS = method_bit(METHOD_GET) | method_bit(METHOD_HEAD);
const unsigned UPLOAD_METHODS = method_bit(METHOD_PUT);
const unsigned MESSAGE_METHODS = method_bit(METHOD_POST);

enum PathMatch {
  PATH_WHOLE,           // the path is all that is left of the target
  PATH_PREFIX,          // the path starts what is left
  PATH_WHOLE_OR_QUERY,  // the path, then nothing or a query
};

// Every path the server has, with the key or without. A new route is a row here and its answer
// in request.cpp; a route that shows or gives anything of the share is KEY_WHEN_PRIVATE, so that
// a private share keeps it under the key.
struct RouteRule {
  const char* path;  // after "/r/<key>" when the target is keyed, else the target's start
  PathMatch match;
  KeyUse key;
  Route route;
  unsigned methods;
};
const RouteRule ROUTES[] = {
    {"", PATH_WHOLE_OR_QUERY, KEY_ONLY, ROUTE_INDEX, PAGE_METHODS},   // "/r/<key>", "/r/<key>?..."
    {"/", PATH_WHOLE_OR_QUERY, KEY_ONLY, ROUTE_INDEX, PAGE_METHODS},  // "/r/<key>/", "/r/<key>/?..."
    {"/", PATH_WHOLE, KEY_WHEN_PRIVATE, ROUTE_INDEX, PAGE_METHODS},
    {"/shutdown", PATH_WHOLE, KEY_WHEN_PRIVATE, ROUTE_SHUTDOWN, PAGE_METHODS},
    {"/dl/", PATH_PREFIX, KEY_WHEN_PRIVATE, ROUTE_DOWNLOAD, PAGE_METHODS},
    {"/all", PATH_WHOLE_OR_QUERY, KEY_WHEN_PRIVATE, ROUTE_ARCHIVE, PAGE_METHODS},
    {"/all/", PATH_PREFIX, KEY_WHEN_PRIVATE, ROUTE_ARCHIVE, PAGE_METHODS},
    {"/up/", PATH_PREFIX, KEY_NEEDED, ROUTE_UPLOAD, UPLOAD_METHODS},
    {"/thumb/", PATH_PREFIX, KEY_WHEN_PRIVATE, ROUTE_THUMB, PAGE_METHODS},
    {"/events", PATH_WHOLE_OR_QUERY, KEY_WHEN_PRIVATE, ROUTE_EVENTS, PAGE_METHODS},
    {"/text", PATH_WHOLE, KEY_NEEDED, ROUTE_MESSAGE_IN, MESSAGE_METHODS},
    {"/pin", PATH_WHOLE_OR_QUERY, KEY_NOT_TAKEN, ROUTE_PIN, PAGE_METHODS},
};

bool starts_with(Span s, const char* prefix) {
  size_t n = strlen(prefix);
  return s.len >= n && memcmp(s.at, prefix, n) == 0;
}

bool path_matches(const RouteRule& rule, Span rest) {
  switch (rule.match) {
    case PATH_WHOLE: return span_is(rest, rule.path);
    case PATH_PREFIX: return starts_with(rest, rule.path);
    case PATH_WHOLE_OR_QUERY: {
      const size_t n = strlen(rule.path);
      return starts_with(rest, rule.path) && (rest.len == n || rest.at[n] == '?');
    }
  }
  return false;
}

bool key_fits(const RouteRule& rule, bool keyed) { return keyed ? rule.key != KEY_NOT_TAKEN : rule.key != KEY_ONLY; }

// atoi's reading (a sign, then digits; none reads as 0) with out-of-range values reported as -1.
int read_index(const char* p, const char* end) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t value = 0;
  read_decimal(&p, end, &value);
  return value > INT32_MAX || (negative && value != 0) ? -1 : (int)value;
}

// The entries a query's "f" chooses, as a mask. False when the value is not a list of entries
// below MAX_FILES (an empty one, a stray byte, a number past the list).
bool read_chosen(const char* p, const char* end, uint64_t* chosen) {
  static_assert(MAX_FILES <= 64, "a chosen set is a 64-bit mask");
  *chosen = 0;
  for (;;) {
    int64_t entry = 0;
    if (!read_decimal(&p, end, &entry) || entry >= MAX_FILES) return false;
    *chosen |= 1ull << entry;
    if (p == end || *p == '&') return true;
    if (*p == ',') {
      p++;
    } else if (end - p >= 3 && equals_nocase(p, p + 3, "%2C")) {
      p += 3;
    } else {
      return false;
    }
  }
}

// The archive's chosen set from the target's query, if it names one.
void read_archive_query(const RequestHead* head, RouteMatch* m) {
  const char* end = head->target.at + head->target.len;
  const char* query = (const char*)memchr(head->target.at, '?', head->target.len);
  for (const char* p = query; p && p < end; p = (const char*)memchr(p, '&', (size_t)(end - p))) {
    p++;  // past the '?' or '&'
    if (end - p >= 2 && p[0] == 'f' && p[1] == '=') {
      m->chosen_unreadable = !read_chosen(p + 2, end, &m->chosen);
      return;
    }
  }
}

// The name after an upload prefix that ends at `from` in the target, up to the path's end.
Span upload_name(const RequestHead* head, const char* from) {
  const char* path_end = head->path.at + head->path.len;
  return {from, from < path_end ? (size_t)(path_end - from) : 0};
}
}  // namespace

void match_route(const RequestHead* head, RouteMatch* m) {
  *m = {ROUTE_NONE, 0, KEY_NOT_TAKEN, false, {nullptr, 0}, -1, {nullptr, 0}, 0, false};
  Span rest = head->target;
  m->keyed = split_keyed_target(head->target.at, head->target.len, &m->key.at, &m->key.len, &rest.at, &rest.len);
  for (const RouteRule& rule : ROUTES) {
    if (!key_fits(rule, m->keyed) || !path_matches(rule, rest)) continue;
    m->route = rule.route;
    m->methods = rule.methods;
    m->key_use = rule.key;
    const char* after = rest.at + strlen(rule.path);
    if (rule.route == ROUTE_DOWNLOAD || rule.route == ROUTE_THUMB) m->index = read_index(after, rest.at + rest.len);
    if (rule.route == ROUTE_UPLOAD) m->name = upload_name(head, after);
    if (rule.route == ROUTE_ARCHIVE) read_archive_query(head, m);
    return;
  }
}
