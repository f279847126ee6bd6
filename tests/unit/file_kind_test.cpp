/*
 * Checks what is concluded from a file's name alone, namely its extension, its kind, whether
 * Chrome exempts it and which decoder its thumbnail needs, and separately whether a user agent
 * belongs to a Chromium browser. Each test runs a table or list of inputs through one function and
 * prints the input when it fails. The answers are independent of each other: a.heic has a codec
 * and x.heic counts as a picture, yet a.heic is not exempt.
 */
#include <gtest/gtest.h>

#include "server/file_kind.h"

// Dots in folder names do not count, with either slash as separator, and a dot that opens the last
// component starts a hidden name, not an extension: "dir/.hidden.png" gives "png" but ".bashrc"
// gives nothing. The letter case is kept as written. No extension is an empty string and not null,
// which EXPECT_STREQ tells apart.
TEST(FileKind, TheExtensionIsAfterTheLastDotOfTheLastComponent) {
  struct Case {
    const char* name;
    const char* extension;
  } cases[] = {
      {"photo.JPG", "JPG"},
      {"archive.tar.gz", "gz"},
      {"C:\\a.b\\notes", ""},
      {"/home/a.b/notes", ""},
      {".bashrc", ""},
      {"trailing.", ""},
      {"", ""},
      {"D:\\fotos\\x.heic", "heic"},
      {"dir/.hidden.png", "png"},
  };
  for (const auto& c : cases) EXPECT_STREQ(file_extension(c.name), c.extension) << c.name;
}

// The whole extension has to match: "x.jpgx" runs past a known one and "x.pd" stops short of one,
// and both fall to KIND_OTHER. Just the last extension counts, so "x.zip.part" is not an archive,
// and a bare "mp3" without a dot has none.
TEST(FileKind, KindsByExtensionCaseIgnored) {
  struct Case {
    const char* name;
    FileKind kind;
  } cases[] = {
      {"IMG_0001.JPG", KIND_PICTURE},
      {"a.jpeg", KIND_PICTURE},
      {"scan.TIFF", KIND_PICTURE},
      {"x.heic", KIND_PICTURE},
      {"logo.svg", KIND_PICTURE},
      {"clip.mp4", KIND_VIDEO},
      {"clip.MOV", KIND_VIDEO},
      {"film.mkv", KIND_VIDEO},
      {"song.mp3", KIND_MUSIC},
      {"voice.m4a", KIND_MUSIC},
      {"track.FLAC", KIND_MUSIC},
      {"report.pdf", KIND_DOCUMENT},
      {"notes.txt", KIND_DOCUMENT},
      {"sheet.xlsx", KIND_DOCUMENT},
      {"fotos.zip", KIND_ARCHIVE},
      {"backup.tar.gz", KIND_ARCHIVE},
      {"b.7z", KIND_ARCHIVE},
      {"app.apk", KIND_OTHER},
      {"setup.exe", KIND_OTHER},
      {"README", KIND_OTHER},
      {"mp3", KIND_OTHER},
      {"x.jpgx", KIND_OTHER},
      {"x.pd", KIND_OTHER},
      {"x.mp 3", KIND_OTHER},
      {"x.zip.part", KIND_OTHER},
      {"x.verylongextension", KIND_OTHER},
  };
  for (const auto& c : cases) EXPECT_EQ(file_kind(c.name), c.kind) << c.name;
}

TEST(FileKind, ChromeExemptsOnlyItsMediaAndTextTypes) {
  for (const char* name : {"a.txt", "a.css",  "a.json", "a.csv", "a.tsv",  "a.jpg", "a.JPEG", "a.png",
                           "a.gif", "a.tif",  "a.tiff", "a.ico", "a.webp", "a.aac", "a.midi", "a.ogg",
                           "a.wav", "a.webm", "a.mp3",  "a.mp4", "a.mpeg", "a.mov", "a.wmv",  "100%25 done.txt"})
    EXPECT_TRUE(chrome_exempts(name)) << name;
  // Near relatives of exempt types stay out: "jpe" and "mid" are refused although "jpeg" and
  // "midi" pass. "a.txt.exe" is judged by its last extension, and ".txt" is a hidden name with no
  // extension at all.
  for (const char* name : {"a.pdf", "a.zip", "a.docx", "a.apk", "a.heic", "a.jpe", "a.mid", "a.mkv", "a.m4a", "a.exe",
                           "noextension", "a.txt.exe", ".txt"})
    EXPECT_FALSE(chrome_exempts(name)) << name;
}

// Being a picture is not enough for a thumbnail: "svg" has KIND_PICTURE above but CODEC_NONE here.
// HEIF and WebP have codec values of their own, apart from the built-in ones.
TEST(FileKind, ThumbnailsNeedTheirDecoder) {
  struct Case {
    const char* name;
    PictureCodec codec;
  } cases[] = {
      {"a.jpg", CODEC_BUILT_IN}, {"a.JPEG", CODEC_BUILT_IN}, {"a.png", CODEC_BUILT_IN},  {"a.gif", CODEC_BUILT_IN},
      {"a.bmp", CODEC_BUILT_IN}, {"a.tif", CODEC_BUILT_IN},  {"a.TIFF", CODEC_BUILT_IN}, {"a.heic", CODEC_HEIF},
      {"a.HEIF", CODEC_HEIF},    {"a.webp", CODEC_WEBP},     {"a.svg", CODEC_NONE},      {"a.avif", CODEC_NONE},
      {"a.pdf", CODEC_NONE},     {"jpg", CODEC_NONE},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_codec(c.name), c.codec) << c.name;
}

// Finding "Chrome/" is not sufficient, since the old Edge sends it too and is told apart by
// "Edge/", which must not be confused with the "Edg/" and "EdgA/" of Chromium-based Edge.
// "HeadlessChrome/" counts, while Chrome on an iPhone, which calls itself "CriOS/", does not. A
// missing user agent may be passed as null and gives false.
TEST(FileKind, ChromiumBrowsersByTheirUserAgent) {
  struct Case {
    const char* user_agent;
    bool chromium;
  } cases[] = {
      {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Mobile "
       "Safari/537.36",
       true},
      {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Mobile "
       "Safari/537.36 EdgA/124.0.0.0",
       true},
      {"Mozilla/5.0 (Linux; Android 13; SM-S911B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/24.0 "
       "Chrome/117.0.0.0 Mobile Safari/537.36",
       true},
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/120.0.6099.224 "
       "Safari/537.36",
       true},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
       "Safari/537.36 Edg/124.0.0.0",
       true},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/70.0.3538.102 "
       "Safari/537.36 Edge/18.19582",
       false},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
       "CriOS/124.0.6367.88 Mobile/15E148 Safari/604.1",
       false},
      {"Mozilla/5.0 (Android 14; Mobile; rv:125.0) Gecko/125.0 Firefox/125.0", false},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
       "Version/17.4 Mobile/15E148 Safari/604.1",
       false},
      {"curl/8.5.0", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_chromium(c.user_agent), c.chromium) << (c.user_agent ? c.user_agent : "null");
}
