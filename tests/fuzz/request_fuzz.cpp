// Arbitrary bytes through everything the server does with a request short of the socket, and
// through the page and header builders. The first byte picks which.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/texts.h"
#include "server/download.h"
#include "server/http_headers.h"
#include "server/index_page.h"
#include "server/request.h"
#include "server/upload_name.h"
#include "server/request_guard.h"

namespace {
// Whatever a phone sends as a name, the stored one stays a plain name within the limit.
void fuzz_upload_name(const char* request) {
  char name[UPLOAD_NAME_SIZE];
  if (!upload_name_from_path(request, strlen(request), name)) return;
  size_t len = strlen(name);
  if (len == 0 || len > (size_t)UPLOAD_NAME_LIMIT || strpbrk(name, "/\\<>:\"|?*")) abort();
  for (size_t i = 0; i < len; i++)
    if ((unsigned char)name[i] < 32 || name[i] == 127) abort();
  if (name[len - 1] == '.' || name[len - 1] == ' ') abort();
}

void fuzz_request(const char* request) {
  fuzz_upload_name(request);
  char method[METHOD_SIZE], path[PATH_SIZE];
  parse_request_line(request, method, path);
  const UiText* text = web_text(request);
  (void)text;
  int index = -1;
  Route route = guard_route(request, route_path(path, &index));
  if (route == ROUTE_FORBIDDEN && host_allowed(request) == same_site_request(request)) abort();
  request_head_complete(request);
  const int64_t sizes[] = {0, 1, 16384, 5368709120LL, INT64_MAX};
  for (int64_t size : sizes) {
    const FileStamp stamp = {"Sun, 06 Nov 1994 08:49:37 GMT", "\"1-2\""};
    ByteRange r = choose_range(request, size, &stamp);
    if (r.kind == RANGE_PART && (r.first < 0 || r.last < r.first || r.last >= size)) abort();
  }
}

// Bytes after the selector: a name, a NUL, then a template.
void fuzz_page(const char* data, size_t size) {
  const char* name = data;
  size_t name_len = strnlen(data, size);
  const char* page_template = name_len < size ? data + name_len + 1 : "";
  char* copy = strdup(name);
  char* files[2] = {copy, copy};
  static char list[FILE_LIST_SIZE];
  static char page[PAGE_SIZE];
  static char section[UPLOAD_SECTION_SIZE];
  build_file_list(list, sizeof list, files, 2, &TEXT_EN);
  build_upload_section(section, sizeof section, &TEXT_ES);
  build_index_page(page, sizeof page, page_template, list, section, &TEXT_ES);
  char header[DOWNLOAD_HEADER_SIZE];
  ByteRange range = {RANGE_PART, 0, 9};
  const FileStamp stamp = {"Sun, 06 Nov 1994 08:49:37 GMT", "\"a-2\""};
  format_download_header(header, sizeof header, base_name(copy), 10, &stamp, stamp.last_modified, &range);
  free(copy);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The server reads at most REQUEST_SIZE - 1 bytes and always ends them with a NUL.
  size_t len = size - 1 < (size_t)REQUEST_SIZE - 1 ? size - 1 : (size_t)REQUEST_SIZE - 1;
  char* text = (char*)calloc(1, size);  // size - 1 bytes and a NUL
  memcpy(text, data + 1, size - 1);
  if (data[0] & 1) {
    fuzz_page(text, size - 1);
  } else {
    text[len] = '\0';
    fuzz_request(text);
  }
  free(text);
  return 0;
}
