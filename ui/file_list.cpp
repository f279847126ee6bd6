#include "ui/file_list.h"

#include <stdlib.h>
#include <string.h>

#include "core/percent_escape.h"
#include "platform/files.h"
#include "platform/utf16.h"

namespace {

// What one addition took and left out, for the list's note.
struct Tally {
  int added;
  int left_out;
  int folders;
  const char* folder;  // the last folder named
};

// A regular file, or a path that names nothing usable (listed all the same, and answered 404).
// 0 when added, -1 when the list takes no more (full, or memory short).
int add_file(ShareSession* session, const char* path, int64_t size, Tally* tally) {
  if (session_add_path(session, path, size) != 0) {
    tally->left_out++;
    return -1;
  }
  tally->added++;
  return 0;
}

// The first `room` files of a folder in name order, as heap copies, and how many it holds.
struct FolderPick {
  char* names[MAX_FILES];
  int64_t sizes[MAX_FILES];
  int kept;
  int room;
  int total;
};

// Keeps the name in order among those kept so far, while it is among the first `room`.
void keep_in_order(void* user, const char* name, int64_t size) {
  FolderPick* pick = (FolderPick*)user;
  pick->total++;
  int at = pick->kept;
  while (at > 0 && name_order(name, pick->names[at - 1]) < 0) at--;
  if (at >= pick->room) return;
  char* copy = strdup(name);
  if (!copy) return;  // counted in total and never added: told as left out
  if (pick->kept == pick->room) free(pick->names[--pick->kept]);
  memmove(&pick->names[at + 1], &pick->names[at], (size_t)(pick->kept - at) * sizeof pick->names[0]);
  memmove(&pick->sizes[at + 1], &pick->sizes[at], (size_t)(pick->kept - at) * sizeof pick->sizes[0]);
  pick->names[at] = copy;
  pick->sizes[at] = size;
  pick->kept++;
}

bool ends_in_separator(const char* path, size_t length) {
  return length > 0 && (path[length - 1] == '/' || path[length - 1] == path_separator());
}

// The regular files directly inside `folder`, in name order, until the list is full.
void add_folder(ShareSession* session, const char* folder, Tally* tally) {
  FolderPick pick;
  pick.kept = pick.total = 0;
  pick.room = MAX_FILES - session->file_count;
  list_folder_files(folder, keep_in_order, &pick);  // an unreadable folder adds nothing: "0 added"
  const size_t folder_length = strlen(folder);
  const bool separator = !ends_in_separator(folder, folder_length);
  bool full = false;
  for (int i = 0; i < pick.kept; i++) {
    const size_t name_length = strlen(pick.names[i]);
    char* path = full ? nullptr : (char*)malloc(folder_length + 1 + name_length + 1);
    if (path) {
      memcpy(path, folder, folder_length);
      if (separator) path[folder_length] = path_separator();
      memcpy(path + folder_length + (separator ? 1 : 0), pick.names[i], name_length + 1);
      full = add_file(session, path, pick.sizes[i], tally) != 0;
    } else {
      tally->left_out++;
    }
    free(path);
    free(pick.names[i]);
  }
  tally->left_out += pick.total - pick.kept;
}

void add_named(ShareSession* session, const char* path, Tally* tally) {
  int64_t size = -1;
  if (path_kind(path, &size) == PATH_FOLDER) {
    tally->folders++;
    tally->folder = path;
    add_folder(session, path, tally);
    return;
  }
  add_file(session, path, size, tally);
}

// The folder's own name for the note: its last component, or the whole path for a drive or root.
void note_folder_name(const char* folder, char* out, size_t size) {
  out[0] = '\0';
  char* copy = strdup(folder);
  if (!copy) return;
  const char* name = base_name(copy);
  if (strcmp(name, ".") == 0 || strcmp(name, "/") == 0) name = folder;
  const size_t length = utf8_whole_prefix(name, strlen(name), size - 1);
  memcpy(out, name, length);
  out[length] = '\0';
  free(copy);
}

void set_note(ShareSession* session, const Tally* tally) {
  ListNote* note = &session->list_note;
  note->present = tally->folders > 0 || tally->left_out > 0;
  note->added = tally->added;
  note->left_out = tally->left_out;
  note->folder[0] = '\0';
  if (tally->folders == 1) note_folder_name(tally->folder, note->folder, sizeof note->folder);
}

// Units of the NUL-terminated string at `text`, or -1 when no NUL comes before `limit`.
long bounded_units(const char16_t* text, size_t limit) {
  for (size_t i = 0; i < limit; i++) {
    if (text[i] == 0) return (long)i;
  }
  return -1;
}

// Appends prefix (+ backslash + name when name is given) as one UTF-8 path with its size; both
// parts whole or the path not at all. 0 when added or skipped (no UTF-8 form), -1 when the list
// takes no more (full, or memory short).
int append_utf16_path(ShareSession* session, const char16_t* prefix, size_t prefix_units, const char16_t* name,
                      size_t name_units, Tally* tally) {
  long prefix_bytes = utf8_length(prefix, prefix_units);
  long name_bytes = name ? utf8_length(name, name_units) : 0;
  if (prefix_bytes < 0 || name_bytes < 0) return 0;
  size_t size = (size_t)prefix_bytes + (name ? 1 + (size_t)name_bytes : 0) + 1;
  char* path = (char*)malloc(size);
  if (!path) {
    tally->left_out++;
    return -1;
  }
  size_t at = utf16_to_utf8(prefix, prefix_units, path);
  if (name) {
    path[at++] = '\\';
    at += utf16_to_utf8(name, name_units, path + at);
  }
  path[at] = '\0';
  int64_t file_size = -1;
  path_kind(path, &file_size);
  const int added = add_file(session, path, file_size, tally);
  free(path);
  return added;
}

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

const char FILE_SCHEME[] = "file://";
const size_t FILE_SCHEME_LENGTH = sizeof FILE_SCHEME - 1;

// One line of a URI list, decoded in place and added when something usable remains.
void read_uri_line(ShareSession* session, char* line, Tally* tally) {
  bool uri = strncmp(line, FILE_SCHEME, FILE_SCHEME_LENGTH) == 0;
  if (uri) line += FILE_SCHEME_LENGTH;
  if (*line == '\0') return;
  // In a URI a "+" is a literal plus; only form encoding turns it into a space.
  size_t length = percent_decode(line, line, !uri);
  if (length != strlen(line)) return;  // a "%00": no path holds a NUL byte
  // "file:///C:/x" names C:/x; the slash only separates the empty host from the path.
  if (uri && line[0] == '/' && is_drive_letter(line[1]) && line[2] == ':') line++;
  if (*line == '\0') return;
  add_named(session, line, tally);
}

}  // namespace

int name_order(const char* a, const char* b) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  int digit_tie = 0;  // between equal numbers, the shorter run of digits first
  while (*x && *y) {
    if (is_digit(*x) && is_digit(*y)) {
      const unsigned char* x_run = x;
      const unsigned char* y_run = y;
      while (is_digit(*x)) x++;
      while (is_digit(*y)) y++;
      // The numbers without their leading zeros: the longer is the greater, else the first digit that differs.
      const unsigned char* x_value = x_run;
      const unsigned char* y_value = y_run;
      while (x_value + 1 < x && *x_value == '0') x_value++;
      while (y_value + 1 < y && *y_value == '0') y_value++;
      if (x - x_value != y - y_value) return x - x_value < y - y_value ? -1 : 1;
      const int digits = memcmp(x_value, y_value, (size_t)(x - x_value));
      if (digits != 0) return digits < 0 ? -1 : 1;
      if (digit_tie == 0 && x - x_run != y - y_run) digit_tie = x - x_run < y - y_run ? -1 : 1;
      continue;
    }
    const int cx = fold(*x), cy = fold(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    x++;
    y++;
  }
  if (*x || *y) return *x ? 1 : -1;
  return digit_tie != 0 ? digit_tie : strcmp(a, b);
}

void add_named_paths(ShareSession* session, const char* const* paths, int count) {
  Tally tally = {0, 0, 0, nullptr};
  for (int i = 0; i < count; i++) add_named(session, paths[i], &tally);
  set_note(session, &tally);
}

void append_dialog_selection(ShareSession* session, const char16_t* buffer, size_t units) {
  Tally tally = {0, 0, 0, nullptr};
  long first = bounded_units(buffer, units);
  if (first <= 0) return;
  size_t next_at = (size_t)first + 1;
  long next = next_at < units ? bounded_units(buffer + next_at, units - next_at) : 0;
  if (next <= 0) {
    // One file: the first string is its full path.
    append_utf16_path(session, buffer, (size_t)first, nullptr, 0, &tally);
    set_note(session, &tally);
    return;
  }
  // Several files: a folder, then names until an empty string; once the list is full, the rest
  // are only counted.
  bool full = false;
  while (next > 0) {
    if (full)
      tally.left_out++;
    else
      full = append_utf16_path(session, buffer, (size_t)first, buffer + next_at, (size_t)next, &tally) != 0;
    next_at += (size_t)next + 1;
    next = next_at < units ? bounded_units(buffer + next_at, units - next_at) : 0;
  }
  set_note(session, &tally);
}

void read_uri_list(ShareSession* session, char* text) {
  Tally tally = {0, 0, 0, nullptr};
  char* at = text;
  while (*at != '\0') {
    while (*at == '\r' || *at == '\n') at++;
    if (*at == '\0') break;
    char* line = at;
    while (*at != '\0' && *at != '\r' && *at != '\n') at++;
    if (*at != '\0') *at++ = '\0';
    read_uri_line(session, line, &tally);
  }
  set_note(session, &tally);
}

size_t percent_decode(char* destination, const char* source, bool plus_is_space) {
  const size_t length = strlen(source);
  size_t out = 0;
  size_t in = 0;
  while (in < length) {
    const int escaped = percent_escape_at(source + in, length - in);
    if (escaped >= 0) {
      destination[out++] = (char)escaped;
      in += 3;
    } else {
      destination[out++] = plus_is_space && source[in] == '+' ? ' ' : source[in];
      in++;
    }
  }
  destination[out] = '\0';
  return out;
}
