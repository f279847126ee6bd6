#include "ui/web_link.h"

#include <string.h>

namespace {

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_hex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Printable ASCII that a browser reads the same way escaped or not, and that no shell or
// handler command line gives a meaning of its own.
bool kept_as_is(unsigned char c) { return c > ' ' && c < 0x7F && !strchr("\"<>\\^`{|}%", c); }

// The scheme's length ("http://" or "https://", any case), 0 for any other.
size_t scheme_length(const char* text, size_t len) {
  static const char* const SCHEMES[] = {"http://", "https://"};
  for (const char* scheme : SCHEMES) {
    const size_t n = strlen(scheme);
    if (len < n) continue;
    size_t i = 0;
    while (i < n && (text[i] | 0x20) == scheme[i]) i++;  // '/' and ':' are their own "lower case"
    if (i == n) return n;
  }
  return 0;
}

// The host ends at the first '/', '?' or '#'; it may carry a user and a port, but it must name
// something: neither empty nor only '@', ':' and dots.
bool has_host(const char* rest, size_t len) {
  for (size_t i = 0; i < len && !strchr("/?#", rest[i]); i++)
    if (!strchr("@:.", rest[i])) return true;
  return false;
}

}  // namespace

bool web_link_from_text(const char* bytes, size_t len, char* out, size_t cap) {
  if (cap > 0) out[0] = '\0';
  if (!bytes || !out || cap == 0) return false;
  while (len > 0 && is_space((unsigned char)bytes[0])) bytes++, len--;
  while (len > 0 && is_space((unsigned char)bytes[len - 1])) len--;
  const size_t scheme = scheme_length(bytes, len);
  if (scheme == 0 || !has_host(bytes + scheme, len - scheme)) return false;
  const size_t room = cap < WEB_LINK_MAX ? cap : WEB_LINK_MAX;
  static const char HEX[] = "0123456789ABCDEF";
  size_t n = 0;
  for (size_t i = 0; i < len; i++) {
    const unsigned char c = (unsigned char)bytes[i];
    if (c <= ' ' || c == 0x7F) {
      out[0] = '\0';
      return false;
    }
    const bool escape_start =
        c == '%' && i + 2 < len && is_hex((unsigned char)bytes[i + 1]) && is_hex((unsigned char)bytes[i + 2]);
    const bool plain = kept_as_is(c) || escape_start;
    if (n + (plain ? 1 : 3) >= room) {
      out[0] = '\0';
      return false;
    }
    if (plain) {
      out[n++] = i < scheme ? (char)(c | 0x20) : (char)c;
    } else {
      out[n++] = '%';
      out[n++] = HEX[c >> 4];
      out[n++] = HEX[c & 15];
    }
  }
  out[n] = '\0';
  return true;
}
