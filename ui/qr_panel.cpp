#include "ui/qr_panel.h"

#include <math.h>
#include <string.h>

#include "ui/window_scale.h"

namespace {
// The whole-pixel edge before module k of a row or column starting at `origin`. A square runs
// from its own edge to the next module's: commands hold whole pixels, and squares of a fractional
// pitch cut each on its own would leave seams a reader takes for light modules.
float module_edge(float origin, int k, float module) { return floorf(origin + (float)k * module); }

// Whether `text` encodes, its symbol then in s->modules.
bool encode_once(QrSymbol* s, const char* text) {
  if (s->kept && strcmp(s->text, text) == 0) return s->encoded;
  uint8_t temporary[qrcodegen_BUFFER_LEN_MAX];
  s->encoded = qrcodegen_encodeText(text, temporary, s->modules, qrcodegen_Ecc_LOW, qrcodegen_VERSION_MIN,
                                    qrcodegen_VERSION_MAX, qrcodegen_Mask_AUTO, true);
  const size_t length = strlen(text);
  s->kept = length < QR_TEXT_SIZE;
  if (s->kept) memcpy(s->text, text, length + 1);
  return s->encoded;
}
}  // namespace

void draw_qr_panel(nk_context* ctx, QrSymbol* symbol, const char* text, float scale) {
  if (!encode_once(symbol, text)) return;
  const uint8_t* modules = symbol->modules;
  const int side = qrcodegen_getSize(modules);
  nk_layout_row_dynamic(ctx, scaled(QR_ROW_HEIGHT, scale), 1);
  struct nk_rect bounds;
  if (nk_widget(&bounds, ctx) == NK_WIDGET_INVALID) return;
  nk_ferry_describe(ctx, NK_FERRY_IMAGE, bounds, text);
  nk_command_buffer* canvas = nk_window_get_canvas(ctx);
  nk_fill_rect(canvas, bounds, 0, nk_rgb(255, 255, 255));

  const float shorter = bounds.w < bounds.h ? bounds.w : bounds.h;
  const float module = (shorter - 2 * scaled(QR_MARGIN, scale)) / (float)side;
  const float left = bounds.x + (bounds.w - (float)side * module) / 2;
  const float top = bounds.y + (bounds.h - (float)side * module) / 2;
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      if (!qrcodegen_getModule(modules, x, y)) continue;
      const float x0 = module_edge(left, x, module), y0 = module_edge(top, y, module);
      const struct nk_rect square =
          nk_rect(x0, y0, module_edge(left, x + 1, module) - x0, module_edge(top, y + 1, module) - y0);
      nk_fill_rect(canvas, square, 0, nk_rgb(0, 0, 0));
    }
  }
}
