/*
 * Reads the high contrast setting and the system palette and lays them over the window's scaled
 * style. Nothing is cached, so calling again after a settings change is enough to follow it.
 */
#include "ui/window_contrast_win.h"

#include "ui/window_scale.h"

namespace {

struct nk_color color_of(int index) {
  const COLORREF c = GetSysColor(index);
  return nk_rgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

bool high_contrast_on() {
  HIGHCONTRASTW contrast;
  ZeroMemory(&contrast, sizeof contrast);
  contrast.cbSize = sizeof contrast;
  // A failed query counts as high contrast off.
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

SystemColors system_colors_read() {
  SystemColors c;
  c.window = color_of(COLOR_WINDOW);
  c.window_text = color_of(COLOR_WINDOWTEXT);
  c.button_face = color_of(COLOR_BTNFACE);
  c.button_text = color_of(COLOR_BTNTEXT);
  c.highlight = color_of(COLOR_HIGHLIGHT);
  c.highlight_text = color_of(COLOR_HIGHLIGHTTEXT);
  c.hot_light = color_of(COLOR_HOTLIGHT);
  c.gray_text = color_of(COLOR_GRAYTEXT);
  return c;
}

void window_style_follow_contrast(nk_context* ctx, float scale) {
  // Needed in both cases: its reset is also what brings the program's own colours back once high
  // contrast is switched off.
  set_window_style(ctx, scale);
  if (!high_contrast_on()) return;
  const SystemColors colors = system_colors_read();
  window_style_high_contrast(ctx, &colors);
}
