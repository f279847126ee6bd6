/*
 * Cuts the extension off a name and looks it up, in lower case, in blank-separated word lists.
 * file_extension and listed do this work for the three lookups by name, which differ only in their
 * tables. is_chromium stands apart and searches the User-Agent text.
 */
#include "server/file_kind.h"

#include <string.h>

namespace {
struct KindRow {
  FileKind kind;
  const char* extensions;  // each between blanks
};

const KindRow KINDS[] = {
    {KIND_PICTURE, " jpg jpeg jpe jfif png gif bmp dib tif tiff webp heic heif avif svg ico dng cr2 nef arw raw "},
    {KIND_VIDEO, " mp4 m4v mov avi mkv webm wmv flv 3gp mpg mpeg ts mts m2ts "},
    {KIND_MUSIC, " mp3 m4a aac wav flac ogg oga opus wma mid midi amr aif aiff "},
    {KIND_DOCUMENT,
     " pdf doc docx odt rtf txt md xls xlsx ods csv tsv ppt pptx odp key pages numbers epub json xml html htm "},
    {KIND_ARCHIVE, " zip rar 7z tar gz tgz bz2 xz zst cab iso "},
};

// Chromium's list of extensions it downloads from a plain-http page without a warning.
const char CHROME_EXEMPT[] =
    " txt css json csv tsv jpg jpeg png gif tif tiff ico webp aac midi ogg wav webm mp3 mp4 mpeg mov wmv ";

struct CodecRow {
  PictureCodec codec;
  const char* extensions;
};
const CodecRow CODECS[] = {
    {CODEC_BUILT_IN, " jpg jpeg jpe jfif png gif bmp dib tif tiff "},
    {CODEC_HEIF, " heic heif "},
    {CODEC_WEBP, " webp "},
};

// A table word longer than this would never match, so raise it before adding one.
const int LONGEST_EXTENSION = 8;

// Whether `extension` is one of the blank-separated words of `list`, ASCII case ignored.
bool listed(const char* list, const char* extension) {
  const size_t len = strlen(extension);
  if (len == 0 || len > (size_t)LONGEST_EXTENSION) return false;
  // JPG becomes " jpg ": the blanks at both ends keep ts from matching inside mts.
  char word[LONGEST_EXTENSION + 3] = " ";
  for (size_t i = 0; i < len; i++) {
    char c = extension[i];
    // A blank would let the text span two words: "jpg jpeg" is 8 long and stands in the picture
    // list.
    if (c == ' ') return false;
    word[i + 1] = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
  }
  word[len + 1] = ' ';
  word[len + 2] = '\0';
  return strstr(list, word) != nullptr;
}
}  // namespace

const char* file_extension(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  // Searching from base ignores dots in folder names. a.tar.gz gives gz, while .profile and a name
  // ending in a dot give "".
  const char* dot = strrchr(base, '.');
  if (!dot || dot == base || dot[1] == '\0') return "";
  return dot + 1;
}

FileKind file_kind(const char* name) {
  const char* extension = file_extension(name);
  for (const KindRow& row : KINDS)
    if (listed(row.extensions, extension)) return row.kind;
  return KIND_OTHER;
}

bool chrome_exempts(const char* name) { return listed(CHROME_EXEMPT, file_extension(name)); }

PictureCodec picture_codec(const char* name) {
  const char* extension = file_extension(name);
  for (const CodecRow& row : CODECS)
    if (listed(row.extensions, extension)) return row.codec;
  return CODEC_NONE;
}

// The newer Edge writes Edg/, which the search for Edge/ does not find, so it counts as Chromium.
bool is_chromium(const char* user_agent) {
  if (!user_agent) return false;
  // "HeadlessChrome/" holds "Chrome/" too; the old Edge named Chrome/ as well, beside its own.
  return strstr(user_agent, "Chrome/") != nullptr && strstr(user_agent, " Edge/") == nullptr;
}
