// What a screen reader is told of each screen, from the same frames the window draws: every
// control's role, name and state in Tab order, a press asked for from outside as a click, the
// focus as Tab moves it, and the live regions told no faster than their interval.
#include <string>
#include <vector>

#include "tests/unit/toolkit/synthetic_input.h"
#include "tests/unit/ui/screen_fixture.h"
#include "ui/access_tree.h"
#include "ui/qr_panel.h"
#include "ui/window_scale.h"

namespace {
using Strings = std::vector<std::string>;

const char* role_word(AccessRole role) {
  switch (role) {
    case ACCESS_PUSH_BUTTON: return "button";
    case ACCESS_CHECK_BUTTON: return "check";
    case ACCESS_EDITABLE_TEXT: return "edit";
    case ACCESS_LIST_ITEM: return "item";
    case ACCESS_GRAPHIC: return "graphic";
    default: return "text";
  }
}

class AccessTreeTest : public ScreenTest {
 public:  // for the cases' setups
  using ScreenTest::rows;
  using ScreenTest::session;

 protected:
  // The item whose name starts with `start` in the tree last heard, or null.
  const AccessItem* item_starting(const std::string& start) {
    for (int i = 0; i < tree.count; i++)
      if (std::string(tree.items[i].name).rfind(start, 0) == 0) return &tree.items[i];
    return nullptr;
  }
  // The tree of the frame just built, one "role: name" line per item; " [checked]", " [focused]"
  // and " [live N]" after it where they hold.
  Strings heard() {
    access_tree_build(&tree, nk_ferry_controls_of(&ctx), text);
    Strings out;
    for (int i = 0; i < tree.count; i++) {
      const AccessItem& item = tree.items[i];
      std::string line = std::string(role_word(item.role)) + ": " + item.name;
      if (item.state & ACCESS_CHECKED) line += " [checked]";
      if (item.state & ACCESS_FOCUSED) line += " [focused]";
      if (item.live) line += " [live " + std::to_string(item.live) + "]";
      out.push_back(line);
    }
    return out;
  }
  // The item named `name` in the tree last heard, or null.
  const AccessItem* item(const std::string& name) {
    for (int i = 0; i < tree.count; i++)
      if (name == tree.items[i].name) return &tree.items[i];
    return nullptr;
  }
  // What the default action of `name` does: the press asked for, then the frame that takes it.
  void press_named(const std::string& name) {
    const AccessItem* found = item(name);
    ASSERT_NE(found, nullptr) << name;
    ASSERT_GE(found->place, 0) << name;
    nk_ferry_focus_request(&ctx, found->place, nk_true);
    frame();
  }
  AccessTree tree;
};

}  // namespace

TEST_F(AccessTreeTest, EveryScreenIsHeardInTabOrderInBothLanguages) {
  struct Case {
    const char* name;
    const UiText* language;
    std::function<void(AccessTreeTest*)> setup;
    Strings expected;
  };
  const Case cases[] = {
      {"empty idle screen, English",
       &TEXT_EN,
       [](AccessTreeTest*) {},
       {"text: FERRYLINK", "button: ADD FILES", std::string("text: ") + TEXT_EN.drop_hint, "button: RECEIVE FILES",
        "check: In Explorer's Send to menu"}},
      {"idle screen with files, Spanish",
       &TEXT_ES,
       [](AccessTreeTest* t) {
         ASSERT_EQ(session_add_path(&t->session, "C:\\Fotos\\foto.jpg", 3500000), 0);
         ASSERT_EQ(session_add_path(&t->session, "C:\\b.txt", 12), 0);
         t->session.list_note = ListNote{true, 2, 0, ""};
       },
       {"text: FERRYLINK", "button: AÑADIR ARCHIVOS", "item: foto.jpg, 3,5 MB", "button: Quitar foto.jpg",
        "item: b.txt, 12 B", "button: Quitar b.txt", "text: Añadidos: 2 [live 3]", "button: GENERAR QR"}},
      {"serving screen, English",
       &TEXT_EN,
       [](AccessTreeTest* t) { t->session.serving = 1; },
       {"text: SERVER READY", "button: Files (0)", "graphic: QR code: http://10.1.2.3:9877",
        "text: http://10.1.2.3:9877 [live 1]", "button: END SESSION", "check: Receive files from the phone"}},
      {"serving screen receiving, with its texts, Spanish",
       &TEXT_ES,
       [](AccessTreeTest* t) {
         t->session.serving = 1;
         t->session.receiving.store(1);
         t->rows = new MessageRows;
         message_rows_init(t->rows);
       },
       {"text: SERVIDOR LISTO", "button: Archivos (0)", "graphic: Código QR: http://10.1.2.3:9877/r/KEY",
        "text: http://10.1.2.3:9877/r/KEY [live 1]", "button: TERMINAR SESIÓN",
        "check: Recibir archivos del teléfono [checked]", "check: Privado: solo teléfonos con el código",
        "edit: Texto para el teléfono", "button: ENVIAR", "text: Los textos del teléfono aparecen aquí"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    text = c.language;
    c.setup(this);
    if (session.receiving.load()) snprintf(session.receive_key, sizeof session.receive_key, "KEY");
    frame();
    EXPECT_EQ(heard(), c.expected);
  }
}

TEST_F(AccessTreeTest, TheFocusIsHeardWhereTabPutsItAndAPressActsAsAClick) {
  add_files({"C:\\a.txt", "C:\\b.txt"});
  frame();
  heard();
  EXPECT_EQ(access_tree_focused(&tree), -1) << "no focus before a key";
  frame(tab);
  heard();
  ASSERT_GE(access_tree_focused(&tree), 0);
  EXPECT_STREQ(tree.items[access_tree_focused(&tree)].name, "ADD FILES");
  frame(tab);
  heard();
  EXPECT_STREQ(tree.items[access_tree_focused(&tree)].name, "Remove a.txt");

  // The default action of b.txt's X removes b.txt; from the next frame on its row is gone, and the
  // focus is on the place after it, as after a key.
  press_named("Remove b.txt");
  EXPECT_EQ(files(), Strings{"C:\\a.txt"});
  frame();
  heard();
  EXPECT_EQ(item("Remove b.txt"), nullptr) << "its row went with it";
  ASSERT_GE(access_tree_focused(&tree), 0);
  EXPECT_STREQ(tree.items[access_tree_focused(&tree)].name, "GENERATE QR") << "the place after it";

  // A check box's default action ticks it, and its words follow.
  TearDown();
  SetUp();
  session.serving = 1;
  frame();
  heard();
  const AccessItem* box = item("Receive files from the phone");
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(access_default_action(box, text), "Check");
  press_named("Receive files from the phone");
  EXPECT_EQ(session.receiving.load(), 1);
  heard();
  box = item("Receive files from the phone");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->state & ACCESS_CHECKED);
  EXPECT_TRUE(box->state & ACCESS_FOCUSED);
  EXPECT_STREQ(access_default_action(box, text), "Uncheck");
  EXPECT_EQ(access_default_action(item("SERVER READY"), text), nullptr);
}

TEST_F(AccessTreeTest, AHitFindsTheControlUnderThePointAndNothingOutsideTheWindow) {
  session.serving = 1;
  frame();
  heard();
  const AccessItem* end = item("END SESSION");
  ASSERT_NE(end, nullptr);
  const int at = access_tree_hit(&tree, end->bounds.x + end->bounds.w / 2, end->bounds.y + end->bounds.h / 2);
  ASSERT_GE(at, 0);
  EXPECT_STREQ(tree.items[at].name, "END SESSION");
  EXPECT_EQ(access_tree_hit(&tree, -5, -5), -1);
}

// A control's rectangle is where it is drawn, in the window's pixels at any scale, so a reader
// that shows or clicks it finds it there.
TEST_F(AccessTreeTest, EachRectangleHoldsWhatItsControlDrawsAtAnyScale) {
  for (const float s : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(s);
    TearDown();
    SetUp();
    use_scale(s);
    session.serving = 1;
    frame();
    heard();
    for (const char* name : {"SERVER READY", "END SESSION", "Receive files from the phone"}) {
      const AccessItem* found = item(name);
      const DrawnText* drawn = this->drawn(name);
      ASSERT_NE(found, nullptr) << name;
      ASSERT_NE(drawn, nullptr) << name;
      const struct nk_rect b = found->bounds, t = drawn->rect;
      EXPECT_TRUE(t.x >= b.x && t.y >= b.y && t.x + t.w <= b.x + b.w && t.y + t.h <= b.y + b.h) << name;
      EXPECT_LE(b.x + b.w, scaled_px(WINDOW_WIDTH, s)) << name;
    }
    const AccessItem* qr = item("QR code: http://10.1.2.3:9877");
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->bounds.h, (float)(int)scaled(QR_ROW_HEIGHT, s));
  }
}

TEST_F(AccessTreeTest, ARowScrolledOutOfTheListIsOffscreenButStillHeard) {
  std::vector<std::string> paths;
  for (int i = 0; i < 12; i++) paths.push_back("file " + std::to_string(i));
  add_files(paths);
  frame();
  heard();
  const AccessItem* first = item_starting("file 0");
  const AccessItem* last = item_starting("file 11");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_FALSE(first->state & ACCESS_OFFSCREEN);
  EXPECT_TRUE(last->state & ACCESS_OFFSCREEN);
}

TEST(LiveRegions, AChangeIsToldAtOnceAndThenNoFasterThanTheInterval) {
  struct Step {
    int64_t now_ms;
    const char* status;  // the status line's text; "" for none
    bool told;
  };
  const Step steps[] = {
      {0, "http://10.1.2.3:9877", true},                              // the first text is told
      {20, "http://10.1.2.3:9877", false},                            // unchanged
      {40, "Sending a.jpg · 1 %", false},                             // too soon after the last telling
      {500, "Sending a.jpg · 20 %", false},                           // still too soon
      {LIVE_REGION_INTERVAL_MS, "Sending a.jpg · 40 %", true},        // due: the newest text
      {LIVE_REGION_INTERVAL_MS + 20, "", false},                      // gone: nothing to tell
      {LIVE_REGION_INTERVAL_MS + 40, "Sending a.jpg · 40 %", false},  // back, but too soon
      {2 * LIVE_REGION_INTERVAL_MS, "Sending a.jpg · 40 %", true},    // told again once due
  };
  LiveRegions regions;
  live_regions_init(&regions);
  AccessTree tree;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.now_ms);
    tree.count = 0;
    if (s.status[0]) {
      AccessItem& item = tree.items[tree.count++];
      memset(&item, 0, sizeof item);
      item.role = ACCESS_STATIC_TEXT;
      item.live = 1;
      snprintf(item.name, sizeof item.name, "%s", s.status);
    }
    int told[LIVE_REGIONS_MAX];
    const int n = live_regions_update(&regions, &tree, s.now_ms, told, LIVE_REGIONS_MAX);
    EXPECT_EQ(n, s.told ? 1 : 0);
    // A change that waits says when it falls due, so an idle window wakes for it.
    const bool waits = s.status[0] && !s.told && strcmp(s.status, regions.said[1]) != 0;
    EXPECT_EQ(live_regions_due_ms(&regions, &tree), waits ? regions.said_ms[1] + LIVE_REGION_INTERVAL_MS : -1);
    if (n == 1) {
      EXPECT_EQ(told[0], 0);
    }
  }
}
