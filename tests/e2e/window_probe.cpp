// Looks at FerryLink from outside, for the window test (Windows only):
//   window_probe texts            widths of the window's texts in the window's font at the display's
//                                 scale, per language; first the font's height
//   window_probe window           the running window of class FerryLink: title, client size, style
//   window_probe resources EXE    the executable's version information, manifest and icon
//   window_probe downloads        the user's Downloads folder, where received files go
//   window_probe width TEXT       the width of one UTF-8 text in the window's font
// Prints one "key value" line per fact; exit status 2 when the thing looked at is not there.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/texts.h"
#include "platform/args.h"
#include "render/gdi.h"
#include "ui/window_scale.h"
#include "ui/window_style.h"

namespace {

const int TEXT_SIZE = 512;

std::string utf8(const wchar_t* wide) {
  char out[TEXT_SIZE] = {0};
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, TEXT_SIZE - 1, nullptr, nullptr);
  return out;
}

// The screen's DPI, as the window's monitor has it when there is one monitor.
unsigned int screen_dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? (unsigned int)dpi : BASE_DPI;
}

int print_texts() {
  const int height = scaled_px(WINDOW_FONT_HEIGHT, scale_for_dpi(screen_dpi()));
  GdiFont* font = gdi_font_create(WINDOW_FONT_FACE, height);
  if (!font) return 2;
  printf("font_height %d\n", font->height);
  struct Language {
    const char* name;
    const UiText* text;
  };
  const Language languages[] = {{"es", &TEXT_ES}, {"en", &TEXT_EN}};
  for (const Language& l : languages) {
    char one_complete[TEXT_SIZE];
    snprintf(one_complete, sizeof one_complete, l.text->download_complete, 1);
    char two_received[TEXT_SIZE];
    snprintf(two_received, sizeof two_received, l.text->files_received, 2);
    char five_from_fotos[TEXT_SIZE];
    snprintf(five_from_fotos, sizeof five_from_fotos, l.text->list_added_from, 5, "Fotos");
    const char* fields[][2] = {{"heading", "FERRYLINK"},
                               {"add_files", l.text->add_files},
                               {"drop_hint", l.text->drop_hint},
                               {"generate_qr", l.text->generate_qr},
                               {"ready_title", l.text->ready_title},
                               {"end_session", l.text->end_session},
                               {"one_complete", one_complete},
                               {"receive_files", l.text->receive_files},
                               {"receive_from_phone", l.text->receive_from_phone},
                               {"open_folder", l.text->open_folder},
                               {"two_received", two_received},
                               {"five_from_fotos", five_from_fotos}};
    for (auto& f : fields) {
      float width = gdi_font_width(nk_handle_ptr(font), (float)height, f[1], (int)strlen(f[1]));
      printf("%s.%s %.0f\n", l.name, f[0], width);
    }
  }
  gdi_font_destroy(font);
  return 0;
}

int print_width(const char* text) {
  const int height = scaled_px(WINDOW_FONT_HEIGHT, scale_for_dpi(screen_dpi()));
  GdiFont* font = gdi_font_create(WINDOW_FONT_FACE, height);
  if (!font) return 2;
  printf("%.0f\n", gdi_font_width(nk_handle_ptr(font), (float)height, text, (int)strlen(text)));
  gdi_font_destroy(font);
  return 0;
}

int print_window() {
  HWND window = FindWindowW(L"FerryLink", nullptr);
  if (!window) return 2;
  wchar_t title[TEXT_SIZE] = {0};
  GetWindowTextW(window, title, TEXT_SIZE);
  RECT client;
  GetClientRect(window, &client);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  const LONG_PTR ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  printf("title %s\n", utf8(title).c_str());
  printf("client %ldx%ld\n", client.right - client.left, client.bottom - client.top);
  printf("sizing_border %d\n", (style & WS_THICKFRAME) != 0);
  printf("maximize_box %d\n", (style & WS_MAXIMIZEBOX) != 0);
  printf("minimize_box %d\n", (style & WS_MINIMIZEBOX) != 0);
  printf("accepts_files %d\n", (ex_style & WS_EX_ACCEPTFILES) != 0);
  return 0;
}

std::string version_string(const void* info, const char* name) {
  char key[TEXT_SIZE];
  snprintf(key, sizeof key, "\\StringFileInfo\\040904B0\\%s", name);
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info, key, &value, &length) || !value) return "";
  return std::string((const char*)value);
}

int print_resources(const char* exe) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(exe, &ignored);
  if (size == 0) return 2;
  std::string info(size, '\0');
  if (!GetFileVersionInfoA(exe, 0, size, &info[0])) return 2;
  for (const char* name : {"ProductName", "FileDescription", "FileVersion"})
    printf("%s %s\n", name, version_string(info.data(), name).c_str());
  HMODULE module = LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 2;
  HRSRC manifest = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  std::string text;
  if (manifest) {
    const char* bytes = (const char*)LockResource(LoadResource(module, manifest));
    if (bytes) text.assign(bytes, SizeofResource(module, manifest));
  }
  printf("manifest_as_invoker %d\n", text.find("level=\"asInvoker\"") != std::string::npos);
  printf("manifest_windows_10 %d\n", text.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
  printf("manifest_common_controls_6 %d\n", text.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
                                                text.find("version=\"6.0.0.0\"") != std::string::npos);
  printf("manifest_per_monitor_v2 %d\n", text.find(">PerMonitorV2") != std::string::npos);
  printf("icon %d\n", FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14)) != nullptr);
  FreeLibrary(module);
  return 0;
}

int print_downloads() {
  wchar_t* folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder))) return 2;
  printf("%s\n", utf8(folder).c_str());
  CoTaskMemFree(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  argv = command_line_utf8(&argc, argv);  // a text to measure may be anything
  if (argc >= 2 && strcmp(argv[1], "texts") == 0) return print_texts();
  if (argc >= 2 && strcmp(argv[1], "window") == 0) return print_window();
  if (argc >= 3 && strcmp(argv[1], "resources") == 0) return print_resources(argv[2]);
  if (argc >= 2 && strcmp(argv[1], "downloads") == 0) return print_downloads();
  if (argc >= 3 && strcmp(argv[1], "width") == 0) return print_width(argv[2]);
  fprintf(stderr, "usage: window_probe texts | window | resources EXE | downloads | width TEXT\n");
  return 1;
}
