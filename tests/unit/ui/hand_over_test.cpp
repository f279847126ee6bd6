// The payload `--add` hands to the open window: what it carries arrives whole, and anything
// malformed is refused as a whole.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ui/hand_over.h"

namespace {
using Strings = std::vector<std::string>;

// The explicit length keeps the terminating NUL, which sizeof counts; built from the pointer
// alone, the string would stop before it.
const std::string TAG(HAND_OVER_TAG, sizeof HAND_OVER_TAG);  // with its NUL

// Builds the expected bytes without hand_over_write, so writer and reader are each held to the
// same layout: {"a", "b"} gives the tag, its NUL, then a, NUL, b, NUL.
std::string payload(const Strings& paths) {
  std::string out = TAG;
  for (const std::string& p : paths) out += p + std::string(1, '\0');
  return out;
}

// The paths read, or {"<malformed>"}.
Strings read(const std::string& data, int capacity = HAND_OVER_PATHS_MAX) {
  std::vector<const char*> paths((size_t)capacity + 1, nullptr);
  const int count = hand_over_read(data.data(), data.size(), paths.data(), capacity);
  // A marker rather than an empty list, so a refusal can't pass for a read that found no paths.
  if (count < 0) return {"<malformed>"};
  return Strings(paths.begin(), paths.begin() + count);
}
}  // namespace

TEST(HandOver, WrittenPathsAreReadBackWholeAndInOrder) {
  const Strings cases[] = {
      {"C:\\x.pdf"},
      {"C:\\Users\\ana\\canci\xC3\xB3n \xC3\xB1.mp3", "D:\\Fotos", "\\\\server\\share\\a b.txt"},
      {"\xF0\x9F\x93\xB7.jpg"},
  };
  for (const Strings& paths : cases) {
    std::vector<const char*> pointers;
    for (const std::string& p : paths) pointers.push_back(p.c_str());
    char out[512];
    const long length = hand_over_write(out, sizeof out, pointers.data(), (int)pointers.size());
    ASSERT_GT(length, 0);
    // Compared by length, since the NULs between paths would end a C string comparison at the tag.
    EXPECT_EQ(std::string(out, (size_t)length), payload(paths));
    EXPECT_EQ(read(std::string(out, (size_t)length)), paths);
  }
}

TEST(HandOver, WritingRefusesWhatItCannotCarry) {
  const char* one[] = {"C:\\x.pdf"};
  const char* empty[] = {"C:\\x.pdf", ""};
  char out[64];
  EXPECT_EQ(hand_over_write(out, sizeof out, one, 0), -1) << "no path";
  EXPECT_EQ(hand_over_write(out, sizeof out, empty, 2), -1) << "an empty path";
  // The tag with its NUL, the 8 characters of C:\x.pdf and one closing NUL: sizeof HAND_OVER_TAG +
  // 9.
  const long exact = (long)(sizeof HAND_OVER_TAG + strlen(one[0]) + 1);
  EXPECT_EQ(hand_over_write(out, (size_t)exact, one, 1), exact) << "exactly as long as the room";
  EXPECT_EQ(hand_over_write(out, (size_t)exact - 1, one, 1), -1) << "one byte short";
  EXPECT_EQ(hand_over_write(out, sizeof HAND_OVER_TAG - 1, one, 1), -1) << "not even the tag";
}

TEST(HandOver, AMalformedPayloadIsRefusedAsAWhole) {
  const std::string path = "C:\\x.pdf";
  const std::string nul(1, '\0');
  struct Case {
    // The byte cases rest on UTF-8's rules: C3 needs a continuation byte but meets the path's NUL,
    // C0 AF spells 2F in two bytes, and ED A0 80 would be U+D800. The last case is over the limit
    // by its path alone, before tag and NUL are added.
    const char* what;
    std::string data;
  } cases[] = {
      {"nothing", ""},
      {"the tag and no path", TAG},
      {"another tag", payload({path}).replace(0, TAG.size(), std::string("FerryLink add 2") + nul)},
      {"the tag without its NUL", std::string(HAND_OVER_TAG) + path + nul},
      {"a tag cut short", TAG.substr(0, 5)},
      {"no NUL after the last path", payload({path}).substr(0, TAG.size() + path.size())},
      {"an empty path", TAG + nul + path + nul},
      {"an empty path after one", payload({path}) + nul},
      {"a cut UTF-8 character", payload({"C:\\a\xC3"})},
      {"an overlong slash", payload({"C:\\a\xC0\xAF"})},
      {"an encoded surrogate", payload({"C:\\\xED\xA0\x80"})},
      {"a stray continuation byte", payload({"\x80.txt"})},
      {"longer than the limit", payload({std::string(HAND_OVER_SIZE, 'a')})},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.data), Strings{"<malformed>"}) << c.what;
  EXPECT_EQ(hand_over_read(nullptr, 10, nullptr, 1), -1);
}

TEST(HandOver, MorePathsThanRoomIsRefusedAndTheLimitItselfIsRead) {
  // Room for two must not yield the first two of three paths.
  EXPECT_EQ(read(payload({"a", "b", "c"}), 2), Strings{"<malformed>"});
  EXPECT_EQ(read(payload({"a", "b"}), 2), (Strings{"a", "b"}));
  // The most a command line can name: every path one character long.
  const Strings most((size_t)HAND_OVER_PATHS_MAX, "a");
  // Each path takes two bytes, its letter and a NUL, so this is TAG.size() + 2 *
  // HAND_OVER_PATHS_MAX bytes, which must fit in HAND_OVER_SIZE for the path limit to be
  // reachable.
  const std::string largest = payload(most);
  ASSERT_LE(largest.size(), HAND_OVER_SIZE);
  EXPECT_EQ(read(largest).size(), (size_t)HAND_OVER_PATHS_MAX);
  const std::string past = largest + "a" + std::string(1, '\0');
  EXPECT_EQ(read(past), Strings{"<malformed>"}) << "one path past the limit";
  // With a slot for the extra path, lack of room can't be the reason for the refusal.
  EXPECT_EQ(read(past, HAND_OVER_PATHS_MAX + 1), Strings{"<malformed>"}) << "whatever the room";
}
