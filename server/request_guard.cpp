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
bool names_address(Span host) {
  const char* end = host.at + host.len;
  const char* port;
  if (host.len > 0 && host.at[0] == '[') {
    const char* close = (const char*)memchr(host.at, ']', host.len);
    if (!close || !is_ipv6(host.at + 1, close)) return false;
    port = close + 1;
  } else {
    port = (const char*)memchr(host.at, ':', host.len);
    if (!port) port = end;
    if (!is_ipv4(host.at, port) && !equals_nocase(host.at, port, "localhost")) return false;
  }
  return is_port_or_nothing(port, end);
}

// Whether header `name` is absent, or given once as http://<the request's one Host>, followed by
// a path when `path_follows` allows one.
bool absent_or_own_origin(const RequestHead* head, const char* name, bool path_follows) {
  int count = 0, hosts = 0;
  const Span value = head_header(head, name, &count);
  if (count == 0) return true;
  const Span host = head_header(head, "Host", &hosts);
  if (count != 1 || hosts != 1) return false;
  const char SCHEME[] = "http://";
  const size_t scheme_len = sizeof SCHEME - 1;
  const char* v = value.at;
  if (value.len < scheme_len + host.len || !equals_nocase(v, v + scheme_len, SCHEME) ||
      !equals_nocase({v + scheme_len, host.len}, host))
    return false;
  const size_t rest = scheme_len + host.len;
  return rest == value.len || (path_follows && v[rest] == '/');
}
}  // namespace

bool host_allowed(const RequestHead* head) {
  if (head->length == 0) return false;  // the lines still to come could hold a Host
  int hosts = 0;
  const Span host = head_header(head, "Host", &hosts);
  if (hosts == 0) return true;  // HTTP/1.0 clients send none
  return hosts == 1 && names_address(host);
}

bool same_site_request(const RequestHead* head) {
  if (head->length == 0) return false;
  int sites = 0;
  const Span site = head_header(head, "Sec-Fetch-Site", &sites);
  if (sites != 0) return sites == 1 && (equals_nocase(site, "same-origin") || equals_nocase(site, "none"));
  // A browser without Sec-Fetch-Site: judge by where it says the request comes from.
  return absent_or_own_origin(head, "Origin", false) && absent_or_own_origin(head, "Referer", true);
}

Route guard_route(const RequestHead* head, Route route) {
  if (!host_allowed(head)) return ROUTE_MISDIRECTED;
  if ((route == ROUTE_SHUTDOWN || route == ROUTE_UPLOAD || route == ROUTE_MESSAGE_IN) && !same_site_request(head))
    return ROUTE_FORBIDDEN;
  return route;
}
