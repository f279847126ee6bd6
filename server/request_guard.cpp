#include "server/request_guard.h"

#include <string.h>

#include "server/http_headers.h"

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether [s, end) is exactly four decimal numbers of 0..255 joined by dots. Browsers send an
// IPv4 host in this form only, whatever the user typed.
bool is_ipv4(const char* s, const char* end) {
  for (int part = 0; part < 4; part++) {
    if (part > 0 && (s == end || *s++ != '.')) return false;
    int digits = 0, value = 0;
    for (; s < end && is_digit(*s) && digits < 4; s++, digits++) value = value * 10 + (*s - '0');
    if (digits == 0 || digits > 3 || value > 255) return false;
  }
  return s == end;
}

// Whether [s, end) is an IPv6 address: eight groups of 1..4 hex digits, or fewer with one "::",
// the last two groups possibly written as an IPv4 address. No zone.
bool is_ipv6(const char* s, const char* end) {
  int groups = 0;
  bool compressed = false;
  if (end - s >= 2 && s[0] == ':' && s[1] == ':') {
    compressed = true;
    s += 2;
  }
  while (s < end) {
    const char* group = s;
    int digits = 0;
    for (; s < end && is_hex(*s) && digits < 5; s++) digits++;
    if (s < end && *s == '.') {
      if (!is_ipv4(group, end)) return false;
      groups += 2;
      break;
    }
    if (digits == 0 || digits > 4) return false;
    groups++;
    if (s == end) break;
    if (*s++ != ':' || s == end) return false;
    if (*s == ':') {
      if (compressed) return false;
      compressed = true;
      s++;
    }
  }
  return compressed ? groups <= 7 : groups == 8;
}

// Whether [s, end) is empty or ":" and a port of 1..5 digits.
bool is_port_or_nothing(const char* s, const char* end) {
  if (s == end) return true;
  if (*s++ != ':' || s == end || end - s > 5) return false;
  for (; s < end; s++)
    if (!is_digit(*s)) return false;
  return true;
}

// Whether a Host value reaches this machine without a name lookup, so that no one else's DNS
// name can stand for it.
bool names_address(const char* host) {
  const char* end = host + strlen(host);
  const char* port;
  if (host[0] == '[') {
    const char* close = strchr(host, ']');
    if (!close || !is_ipv6(host + 1, close)) return false;
    port = close + 1;
  } else {
    port = strchr(host, ':');
    if (!port) port = end;
    if (!is_ipv4(host, port) && !equals_nocase(host, port, "localhost")) return false;
  }
  return is_port_or_nothing(port, end);
}

// Whether header `name` is absent, or given once as http://<the request's one Host>, followed by
// a path when `path_follows` allows one.
bool absent_or_own_origin(const char* request, const char* name, bool path_follows) {
  int count = count_header(request, name);
  if (count == 0) return true;
  char host[HEADER_VALUE_SIZE], value[HEADER_VALUE_SIZE];
  if (count != 1 || count_header(request, "Host") != 1 || !find_header(request, "Host", host, sizeof host) ||
      !find_header(request, name, value, sizeof value))
    return false;
  const char SCHEME[] = "http://";
  size_t scheme_len = sizeof SCHEME - 1, host_len = strlen(host), value_len = strlen(value);
  if (value_len < scheme_len + host_len || !equals_nocase(value, value + scheme_len, SCHEME) ||
      !equals_nocase(value + scheme_len, value + scheme_len + host_len, host))
    return false;
  const char* rest = value + scheme_len + host_len;
  return *rest == '\0' || (path_follows && *rest == '/');
}
}  // namespace

HeadVerdict check_request_head(const char* request, size_t received) {
  size_t head = request_head_length(request);
  size_t walked = 0;
  if (!header_lines_well_formed(request, &walked)) return HEAD_MALFORMED;
  // A NUL before the blank line hides the rest of the head from every text function.
  if (head == 0 && strlen(request) < received) return HEAD_MALFORMED;
  // Line ends mixed so that the blank line is found in one place by one reader and elsewhere
  // (or nowhere) by another.
  if (walked != head) return HEAD_MALFORMED;
  if (head == 0) return received >= (size_t)REQUEST_SIZE - 1 ? HEAD_TOO_LARGE : HEAD_INCOMPLETE;
  return content_lengths_agree(request) ? HEAD_READABLE : HEAD_MALFORMED;
}

bool host_allowed(const char* request) {
  int hosts = count_header(request, "Host");
  if (hosts == 0) return true;  // HTTP/1.0 clients send none
  char host[HEADER_VALUE_SIZE];
  return hosts == 1 && find_header(request, "Host", host, sizeof host) && names_address(host);
}

bool same_site_request(const char* request) {
  int sites = count_header(request, "Sec-Fetch-Site");
  if (sites != 0) {
    char site[HEADER_VALUE_SIZE];
    if (sites != 1 || !find_header(request, "Sec-Fetch-Site", site, sizeof site)) return false;
    const char* end = site + strlen(site);
    return equals_nocase(site, end, "same-origin") || equals_nocase(site, end, "none");
  }
  // A browser without Sec-Fetch-Site: judge by where it says the request comes from.
  return absent_or_own_origin(request, "Origin", false) && absent_or_own_origin(request, "Referer", true);
}

Route guard_route(const char* request, Route route) {
  if (!host_allowed(request)) return ROUTE_MISDIRECTED;
  if ((route == ROUTE_SHUTDOWN || route == ROUTE_UPLOAD) && !same_site_request(request)) return ROUTE_FORBIDDEN;
  return route;
}
