// The status line's words and numbers, and how it is cut to a width or a buffer.
#include <gtest/gtest.h>

#include <string>

#include "ui/transfer_status.h"

namespace {

const int CHAR_PX = 6;
const std::string DOT = " · ";
const std::string ELLIPSIS = "…";

bool is_continuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

// Whether every multi-byte sequence in text[0, len) is complete.
bool whole_characters(const char* text, size_t len) {
  for (size_t i = 0; i < len;) {
    const unsigned char c = (unsigned char)text[i];
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + n > len) return false;
    for (size_t k = 1; k < n; k++)
      if (!is_continuation(text[i + k])) return false;
    i += n;
  }
  return true;
}

size_t characters(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += !is_continuation(c);
  return n;
}

// A font whose every character is CHAR_PX wide, whatever its bytes; it notes being asked to
// measure a cut character.
bool measured_a_cut_character = false;
float char_width(nk_handle, float, const char* text, int len) {
  if (!whole_characters(text, (size_t)len)) measured_a_cut_character = true;
  return (float)(characters(std::string(text, (size_t)len)) * CHAR_PX);
}

TransferSummary running(int32_t active, int64_t sent, int64_t total, int64_t bytes_per_second) {
  TransferSummary s = {active, active == 1 ? 0 : -1, sent, total, 0, bytes_per_second, 0, 0, 0, 0, 0};
  return s;
}

TransferSummary receiving(int32_t active, int64_t received, int64_t total) {
  TransferSummary s = running(0, 0, 0, 0);
  s.uploads_active = active;
  s.upload_received = received;
  s.upload_total = total;
  return s;
}

std::string format(const TransferSummary& s, const char* name, const UiText* text, const char* upload_name = nullptr) {
  char out[TRANSFER_STATUS_SIZE];
  const size_t n = format_transfer_status(out, sizeof out, &s, name, upload_name, text);
  EXPECT_EQ(n, strlen(out));
  return out;
}

}  // namespace

TEST(TransferStatus, PercentIsFlooredAndSpeedReadsInMegabytesOrBelowThatInKilobytes) {
  const int64_t GIB5 = 5LL << 30;
  struct Case {
    int64_t sent, total, bytes_per_second;
    const char* es;
    const char* en;
  } cases[] = {
      {999, 1000, 999999, "99 % · 999 kB/s", "99% · 999 kB/s"},
      {0, 1000, 0, "0 % · 0 kB/s", "0% · 0 kB/s"},
      {0, 0, 1000, "100 % · 1 kB/s", "100% · 1 kB/s"},
      {1000, 1000, 1000000, "100 % · 1,0 MB/s", "100% · 1.0 MB/s"},
      {GIB5 - 1, GIB5, 123456789, "99 % · 123,4 MB/s", "99% · 123.4 MB/s"},  // past 32 bits
      {GIB5 / 2, GIB5, 1099999, "50 % · 1,0 MB/s", "50% · 1.0 MB/s"},
      {10, 1000, -5, "1 % · 0 kB/s", "1% · 0 kB/s"},
  };
  for (const Case& c : cases) {
    const TransferSummary s = running(3, c.sent, c.total, c.bytes_per_second);
    EXPECT_EQ(format(s, nullptr, &TEXT_ES), "Enviando 3 descargas" + DOT + c.es);
    EXPECT_EQ(format(s, nullptr, &TEXT_EN), "Sending 3 downloads" + DOT + c.en);
  }
  const TransferSummary nothing = running(0, 0, 0, 12345678);
  EXPECT_EQ(format(nothing, "a.txt", &TEXT_EN), "");
}

// Uploads: the file arriving, how many arrive, how many arrived; what runs now is told over what
// completed, an upload over a download, and completed counts of both ways are joined.
TEST(TransferStatus, UploadsAreToldWhileTheyRunAndCountedOnceTheyArrived) {
  const TransferSummary one = receiving(1, 45, 100);
  const TransferSummary two = receiving(2, 90, 200);
  const TransferSummary empty_file = receiving(1, 0, 0);
  TransferSummary both_run = receiving(1, 1, 4);
  both_run.active = 1;
  both_run.active_file = 0;
  both_run.sent = 3;
  both_run.total = 4;
  both_run.completed = 2;
  TransferSummary download_runs = running(1, 1, 2, 2000000);
  download_runs.uploads_completed = 3;
  TransferSummary upload_runs = receiving(1, 1, 2);
  upload_runs.completed = 1;
  upload_runs.uploads_completed = 5;
  TransferSummary arrived_one = receiving(0, 0, 0);
  arrived_one.uploads_completed = 1;
  TransferSummary arrived_two = arrived_one;
  arrived_two.uploads_completed = 2;
  TransferSummary done_both = arrived_one;
  done_both.completed = 3;
  TransferSummary done_one_each = arrived_one;
  done_one_each.completed = 1;
  struct Case {
    const TransferSummary* summary;
    const char* es;
    const char* en;
  } cases[] = {
      {&one, "Recibiendo foto.jpg · 45 %", "Receiving foto.jpg · 45%"},
      {&two, "Recibiendo 2 archivos · 45 %", "Receiving 2 files · 45%"},
      {&empty_file, "Recibiendo foto.jpg · 100 %", "Receiving foto.jpg · 100%"},
      {&both_run, "Recibiendo foto.jpg · 25 %", "Receiving foto.jpg · 25%"},
      {&download_runs, "Enviando a.txt · 50 % · 2,0 MB/s", "Sending a.txt · 50% · 2.0 MB/s"},
      {&upload_runs, "Recibiendo foto.jpg · 50 %", "Receiving foto.jpg · 50%"},
      {&arrived_one, "1 archivo recibido", "1 file received"},
      {&arrived_two, "2 archivos recibidos", "2 files received"},
      {&done_both, "3 descargas completadas · 1 archivo recibido", "3 downloads complete · 1 file received"},
      {&done_one_each, "1 descarga completada · 1 archivo recibido", "1 download complete · 1 file received"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format(*c.summary, "a.txt", &TEXT_ES, "foto.jpg"), c.es);
    EXPECT_EQ(format(*c.summary, "a.txt", &TEXT_EN, "foto.jpg"), c.en);
  }
}

// Every width from nothing to the whole line: never wider than allowed, never a cut character,
// the name shortened first with "…" and as little as possible, the percent and speed kept whole
// while "Sending …" and they fit, and the line's end cut only after that. The same for the
// name of a file arriving from the phone.
TEST(TransferStatus, FittingShortensTheNameThenCutsTheEndAtWholeCharacters) {
  nk_user_font font = {nk_handle_ptr(nullptr), 14, char_width};
  const char* name = "€uro ñoño 📷 vacaciones.jpg";
  struct Case {
    TransferSummary summary;
    const char* file_name;
    const char* upload_name;
    std::string head, tail;
  } cases[] = {
      {running(1, 45, 100, 12345678), name, "other.txt", "Sending ", DOT + "45%" + DOT + "12.3 MB/s"},
      {receiving(1, 45, 100), "other.txt", name, "Receiving ", DOT + "45%"},
  };
  for (const Case& c : cases) {
    const std::string& head = c.head;
    const std::string& tail = c.tail;
    const std::string whole = head + name + tail;
    const size_t least = characters(head + ELLIPSIS + tail);
    for (size_t chars = 0; chars <= characters(whole) + 1; chars++) {
      const float width = (float)(chars * CHAR_PX);
      measured_a_cut_character = false;
      char out[TRANSFER_STATUS_SIZE];
      const size_t n =
          fit_transfer_status(out, sizeof out, &c.summary, c.file_name, c.upload_name, &TEXT_EN, &font, width);
      const std::string line(out, n);
      SCOPED_TRACE(head + std::to_string(chars));
      ASSERT_EQ(n, strlen(out));
      EXPECT_FALSE(measured_a_cut_character);
      EXPECT_TRUE(whole_characters(out, n));
      if (chars >= characters(whole)) {
        EXPECT_EQ(line, whole);
      } else if (chars >= least) {
        // head + the name's first k characters + "…" + tail, with k as large as fits.
        ASSERT_EQ(line.compare(0, head.size(), head), 0);
        ASSERT_GE(line.size(), head.size() + ELLIPSIS.size() + tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
        const std::string kept = line.substr(head.size(), line.size() - head.size() - tail.size() - ELLIPSIS.size());
        EXPECT_EQ(line.substr(head.size() + kept.size(), ELLIPSIS.size()), ELLIPSIS);
        EXPECT_EQ(std::string(name).compare(0, kept.size(), kept), 0);
        EXPECT_EQ(characters(line), chars);
      } else {
        // The line with "…" for the name, cut at its end to the characters that fit.
        const std::string shortest = head + ELLIPSIS + tail;
        EXPECT_EQ(characters(line), chars);
        EXPECT_EQ(shortest.compare(0, line.size(), line), 0);
      }
    }
  }
}

TEST(TransferStatus, LinesWithoutANameAreCutAtTheirEnd) {
  nk_user_font font = {nk_handle_ptr(nullptr), 14, char_width};
  const TransferSummary several = running(2, 1, 2, 0);
  TransferSummary done = running(0, 0, 0, 0);
  done.completed = 1;
  struct Case {
    const TransferSummary* summary;
    const UiText* text;
    size_t chars;
    const char* expected;
  } cases[] = {
      {&several, &TEXT_ES, 12, "Enviando 2 d"},
      {&several, &TEXT_EN, 100, "Sending 2 downloads · 50% · 0 kB/s"},
      {&several, &TEXT_EN, 21, "Sending 2 downloads ·"},
      {&done, &TEXT_ES, 5, "1 des"},
      {&done, &TEXT_EN, 0, ""},
  };
  for (const Case& c : cases) {
    char out[TRANSFER_STATUS_SIZE];
    const size_t n =
        fit_transfer_status(out, sizeof out, c.summary, nullptr, nullptr, c.text, &font, (float)(c.chars * CHAR_PX));
    EXPECT_EQ(std::string(out, n), c.expected);
  }
}

// A buffer too small for the line holds its longest whole-character prefix, NUL-terminated; fitted,
// the name is shortened to make the line fit the buffer, as it is to fit a width.
TEST(TransferStatus, ASmallBufferHoldsAWholeCharacterPrefix) {
  const char* name = "ña€b📷.jpg";
  const TransferSummary s = running(1, 45, 100, 850000);
  const std::string whole = format(s, name, &TEXT_ES);
  const std::string shortest = format(s, ELLIPSIS.c_str(), &TEXT_ES);
  nk_user_font font = {nk_handle_ptr(nullptr), 14, char_width};
  for (size_t cap = 1; cap <= whole.size() + 1; cap++) {
    for (int fitted = 0; fitted < 2; fitted++) {
      std::string out(cap + 8, '#');  // bytes past cap must stay as they were
      const size_t n = fitted ? fit_transfer_status(&out[0], cap, &s, name, nullptr, &TEXT_ES, &font, 1000)
                              : format_transfer_status(&out[0], cap, &s, name, nullptr, &TEXT_ES);
      SCOPED_TRACE(testing::Message() << "cap " << cap << " fitted " << fitted);
      ASSERT_LT(n, cap);
      EXPECT_EQ(out[n], '\0');
      EXPECT_EQ(out.substr(cap), std::string(8, '#'));
      EXPECT_TRUE(whole_characters(out.data(), n));
      const std::string line(out.data(), n);
      if (fitted && n >= shortest.size() && n < whole.size()) {
        // The name shortened to fit the buffer, the rest whole.
        const size_t name_at = strlen("Enviando "), rest = shortest.size() - name_at;
        EXPECT_EQ(line.substr(0, name_at), whole.substr(0, name_at));
        EXPECT_EQ(line.substr(n - rest), shortest.substr(name_at));
        EXPECT_EQ(whole.compare(name_at, n - rest - name_at, line, name_at, n - rest - name_at), 0);
      } else if (fitted) {
        EXPECT_TRUE(whole.compare(0, n, line) == 0 || shortest.compare(0, n, line) == 0);
      } else {
        EXPECT_EQ(whole.compare(0, n, out.data(), n), 0);
        EXPECT_GT(n + 4, std::min(cap - 1, whole.size()));  // at most one character short
      }
    }
  }
}

TEST(TransferStatus, TheArchiveIsToldByHowManyFilesItHolds) {
  TransferSummary s = running(1, 45, 100, 12300000);
  s.active_file = ARCHIVE_TRANSFER;
  s.archive_files = 12;
  EXPECT_EQ(format(s, nullptr, &TEXT_EN), "Sending all 12 files \xC2\xB7 45% \xC2\xB7 12.3 MB/s");
  EXPECT_EQ(format(s, nullptr, &TEXT_ES), "Enviando todos los 12 archivos \xC2\xB7 45 % \xC2\xB7 12,3 MB/s");
}
