// What a file is, told by its name's extension alone: the kind the page marks it with, whether
// Chromium lets its download from a plain-http page through without asking, and whether the
// page may show a thumbnail of it. Pure functions; any thread.
#pragma once

enum FileKind { KIND_PICTURE, KIND_VIDEO, KIND_MUSIC, KIND_DOCUMENT, KIND_ARCHIVE, KIND_OTHER, KIND_COUNT };

// Which pictures a thumbnail can be made of: those every Windows decodes, and two whose decoder
// Windows has only with an extension from the Store.
enum PictureCodec { CODEC_NONE, CODEC_BUILT_IN, CODEC_HEIF, CODEC_WEBP };

// The extension of a file name or path: what follows its last dot, when that dot is in the last
// component and neither starts nor ends it; "" otherwise. Points into `name`.
const char* file_extension(const char* name);
// The kind of a file by its extension, ASCII case ignored; KIND_OTHER for one not known or none.
FileKind file_kind(const char* name);
// Whether Chromium downloads a file of this name from a plain-http page without asking the
// person to keep it: its extension is one of the media and text types Chromium exempts.
bool chrome_exempts(const char* name);
// Which decoder a thumbnail of this file needs: JPEG, PNG, GIF, BMP and TIFF are built in; HEIC
// and HEIF need CODEC_HEIF, WebP CODEC_WEBP; CODEC_NONE for anything else.
PictureCodec picture_codec(const char* name);
// Whether the User-Agent is a Chromium-based browser's, which asks before keeping a download
// from a plain-http page: it names Chrome/ (Chrome, Edge, Samsung Internet, Opera, a WebView or
// HeadlessChrome) and is not the old EdgeHTML Edge ("Edge/"). Chrome on iOS ("CriOS/") is WebKit
// and does not ask. Null or empty is no Chromium.
bool is_chromium(const char* user_agent);
