// High contrast: each colour of the window's style becomes the system colour of its role, and a
// frame of every screen then draws nothing but the system's colours, bar the QR code's black and
// white.
#include <string>
#include <vector>

#include "tests/unit/ui/screen_fixture.h"
#include "ui/qr_panel.h"
#include "ui/window_contrast.h"

namespace {

// Windows' "High Contrast Black" and "High Contrast White" schemes, as GetSysColor gives them.
const SystemColors BLACK_SCHEME = {nk_rgb(0, 0, 0),       nk_rgb(255, 255, 255), nk_rgb(0, 0, 0),
                                   nk_rgb(255, 255, 255), nk_rgb(26, 235, 255),  nk_rgb(0, 0, 0),
                                   nk_rgb(255, 255, 0),   nk_rgb(63, 242, 63)};
// Each entry differs from the one in the same place in BLACK_SCHEME, so a colour fixed to suit one
// scheme, such as its highlight, isn't allowed under the other.
const SystemColors WHITE_SCHEME = {nk_rgb(255, 255, 255), nk_rgb(0, 0, 0),    nk_rgb(255, 255, 255),
                                   nk_rgb(0, 0, 0),       nk_rgb(55, 0, 110), nk_rgb(255, 255, 255),
                                   nk_rgb(0, 0, 159),     nk_rgb(96, 0, 0)};

// Compares what is seen as the hue only; alpha is ignored, here and in hex().
bool same(nk_color a, nk_color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Gives a failed comparison a readable colour: (26, 235, 255) becomes "1aebff". Six digits and the
// NUL take 7 of the 8 bytes.
std::string hex(nk_color c) {
  char out[8];
  snprintf(out, sizeof out, "%02x%02x%02x", c.r, c.g, c.b);
  return out;
}

// Adds a reader of drawn colours to the screens' fixture. The names are made public because the
// setups reach them through a ContrastTest pointer from inside a test's own derived class, where
// protected access would be refused.
class ContrastTest : public ScreenTest {
 public:  // for the screens' setups
  using ScreenTest::add_files;
  using ScreenTest::rows;
  using ScreenTest::send_to;
  using ScreenTest::session;

 protected:
  // The colours of every command the frame just built drew.
  std::vector<nk_color> drawn_colors() {
    // Reads the last frame only. Text gives two colours, its glyphs' and the ground behind them;
    // command types without a case, such as scissors, add nothing, so a screen that begins to draw
    // another coloured shape needs a case here to have it checked.
    std::vector<nk_color> out;
    for (const nk_command* c : commands()) {
      switch (c->type) {
        case NK_COMMAND_RECT: out.push_back(((const nk_command_rect*)c)->color); break;
        case NK_COMMAND_RECT_FILLED: out.push_back(((const nk_command_rect_filled*)c)->color); break;
        case NK_COMMAND_POLYLINE: out.push_back(((const nk_command_polyline*)c)->color); break;
        case NK_COMMAND_TEXT:
          out.push_back(((const nk_command_text*)c)->foreground);
          out.push_back(((const nk_command_text*)c)->background);
          break;
        default: break;
      }
    }
    return out;
  }
};

}  // namespace

TEST_F(ContrastTest, EachColourOfTheStyleTakesTheSystemColourOfItsRole) {
  const SystemColors& c = BLACK_SCHEME;
  // Must run before the table below is built, since the table copies the style's colours as they
  // are at that moment.
  window_style_high_contrast(&ctx, &c);
  const nk_style& s = ctx.style;
  struct Case {
    const char* field;
    nk_color style;
    nk_color system;
  } cases[] = {
      {"window ground", s.window.fixed_background, c.window},
      {"window background", s.window.background, c.window},
      {"text", s.text.color, c.window_text},
      {"a line asking attention", s.text.ferry_accent, c.hot_light},
      {"a placeholder", s.text.ferry_muted, c.gray_text},
      {"list border", s.window.group_border_color, c.window_text},
      {"button face", s.button.normal, c.button_face},
      {"button text", s.button.text_normal, c.button_text},
      {"button border", s.button.border_color, c.button_text},
      {"button under the mouse", s.button.hover, c.highlight},
      {"its text", s.button.text_hover, c.highlight_text},
      {"button pressed", s.button.active, c.highlight},
      {"check box square", s.checkbox.normal, c.window},
      {"its outline", s.checkbox.border_color, c.window_text},
      {"ticked", s.checkbox.cursor_normal, c.highlight},
      {"the tick", s.checkbox.ferry_tick, c.highlight_text},
      {"check box label", s.checkbox.text_normal, c.window_text},
      {"field", s.edit.normal, c.window},
      {"field text", s.edit.text_normal, c.window_text},
      {"field border", s.edit.border_color, c.window_text},
      {"selection", s.edit.selected_normal, c.highlight},
      {"selected text", s.edit.selected_text_normal, c.highlight_text},
      {"scrollbar", s.scrollv.normal, c.button_face},
      {"scrollbar's cursor", s.scrollv.cursor_normal, c.button_text},
      {"focus ring", s.ferry_focus.ring, c.highlight},
  };
  for (const Case& k : cases) EXPECT_EQ(hex(k.style), hex(k.system)) << k.field;
}

TEST_F(ContrastTest, EveryScreenDrawsOnlyTheSystemsColoursButTheQrCode) {
  struct Screen {
    const char* name;
    std::function<void(ContrastTest*)> setup;
  };
  const Screen screens[] = {
      {"empty idle screen, the Send to box failed", [](ContrastTest* t) { t->send_to.failed = true; }},
      {"idle screen with files, a line under the list, a focus",
       [](ContrastTest* t) {
         t->add_files({"C:\\a.txt", "C:\\b.txt"});
         t->session.list_note = ListNote{true, 2, 3, ""};
       }},
      {"serving, receiving, with the rows of texts",
       [](ContrastTest* t) {
         t->session.serving = 1;
         t->session.receiving.store(1);
         t->rows = new MessageRows;
         message_rows_init(t->rows);
       }},
  };
  for (const SystemColors* scheme : {&BLACK_SCHEME, &WHITE_SCHEME}) {
    // Walks the scheme as a row of colours starting at its first member, so SystemColors must hold
    // nothing but nk_color and keep `window` first. The loop below takes its count from the
    // struct's size, so a colour added there is allowed without a change here.
    const nk_color* system = &scheme->window;
    for (const Screen& screen : screens) {
      SCOPED_TRACE(screen.name);
      // gtest has already called SetUp once, so each round first tears that down. A fresh fixture
      // keeps one screen's session and rows out of the next, and the style comes after SetUp,
      // which initializes the context anew.
      TearDown();
      SetUp();
      window_style_high_contrast(&ctx, scheme);
      screen.setup(this);
      frame();
      frame(tab);  // the focus ring and a highlighted control too
      for (const nk_color c : drawn_colors()) {
        // Black and white pass on every screen, not just the serving one, so what this catches is
        // any other colour left from the normal style, a grey for instance.
        bool allowed = same(c, nk_rgb(0, 0, 0)) || same(c, nk_rgb(255, 255, 255));  // the QR code's
        for (int i = 0; i < (int)(sizeof(SystemColors) / sizeof(nk_color)); i++)
          allowed = allowed || same(c, system[i]);
        EXPECT_TRUE(allowed) << hex(c);
      }
      if (session.serving) {
        // Black modules on the white field of the whole row, whatever the scheme.
        bool field = false;
        // The field is told from other white boxes by its height, the full row at scale 1.
        for (const Box& b : filled(nk_rgb(255, 255, 255))) field = field || b.h == QR_ROW_HEIGHT;
        EXPECT_TRUE(field) << "the QR code's white field";
        // Under BLACK_SCHEME the window's ground is black too, so finding some black boxes would
        // prove nothing; only a code's many modules bring more than 100.
        EXPECT_GT(filled(nk_rgb(0, 0, 0)).size(), 100u) << "the QR code's black modules";
      }
    }
  }
}
