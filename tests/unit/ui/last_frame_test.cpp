// The frame loop's test for a frame that draws nothing new, on the real screens' command lists.
#include "tests/unit/ui/screen_fixture.h"
#include "ui/last_frame.h"

namespace {

class LastFrameTest : public ScreenTest {
 protected:
  void TearDown() override {
    last_frame_free(&last);
    ScreenTest::TearDown();
  }
  // Builds a frame and says whether the window would render it.
  bool rendered(const std::function<void(nk_context*)>& input = nullptr) {
    frame(input);
    return last_frame_changed(&last, &ctx);
  }
  LastFrame last = {nullptr, 0, 0, false};
};

}  // namespace

TEST_F(LastFrameTest, TwoIdenticalFramesRenderOnceAndAnyChangeRendersAgain) {
  session.serving = 1;
  EXPECT_TRUE(rendered());
  EXPECT_FALSE(rendered());
  EXPECT_FALSE(rendered());
  // The pointer over END SESSION lights it: a change, once.
  const DrawnText end = *drawn("END SESSION");  // under the address line
  auto hover = [&](nk_context* c) { nk_input_motion(c, (int)end.rect.x + 5, (int)end.rect.y + 5); };
  EXPECT_TRUE(rendered(hover));
  EXPECT_FALSE(rendered(hover));
  // A file has arrived: a status line and OPEN FOLDER, under a QR code that stays the same.
  session.transfers.uploads_completed.store(1);
  EXPECT_TRUE(rendered(hover));
  EXPECT_FALSE(rendered(hover));
  // A new font or back buffer: drawn again although the commands are the same.
  last_frame_forget(&last);
  EXPECT_TRUE(rendered(hover));
  EXPECT_FALSE(rendered(hover));
}

TEST_F(LastFrameTest, AFrameLikeOneBeforeTheLastIsRenderedAndLongerOrShorterListsAreChanges) {
  add_files({"C:\\a.txt"});
  EXPECT_TRUE(rendered());
  add_files({"C:\\a much longer name than the first.txt", "C:\\c.txt"});
  EXPECT_TRUE(rendered());
  EXPECT_FALSE(rendered());
  session_remove_path(&session, 2);
  session_remove_path(&session, 1);
  EXPECT_TRUE(rendered()) << "back to the first frame, which is not the last one rendered";
  EXPECT_FALSE(rendered());
  // A frame that draws nothing is a change too, and then the same as itself.
  nk_clear(&ctx);
  EXPECT_TRUE(last_frame_changed(&last, &ctx));
  EXPECT_FALSE(last_frame_changed(&last, &ctx));
}
