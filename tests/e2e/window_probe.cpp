// Looks at FerryLink from outside, for the window test (Windows only):
//   window_probe texts            widths of the window's texts in the window's font at the display's
//                                 scale, per language; first the font's height
//   window_probe window           the running window of class FerryLink: title, client size, style
//   window_probe resources EXE    the executable's version information, manifest and icon
//   window_probe downloads        the user's Downloads folder, where received files go
//   window_probe width TEXT       the width of one UTF-8 text in the window's font
//   window_probe sendto           the user's SendTo\FerryLink.lnk as IShellLinkW reads it back
//   window_probe language         what GetUserDefaultUILanguage returns, and its ISO 639 name
//   window_probe hand-over HOW PATH   hands PATH to the open window as --add does, or a forgery
//                                 of it (HOW, see forge_cases), and prints the window's answer
//   window_probe type TEXT        types TEXT into the focused window as Windows' own Unicode input
//                                 does (what the emoji panel and input methods send): each UTF-16
//                                 unit as a key of its own; prints "typed N" with N the units
// Prints one "key value" line per fact; exit status 2 when the thing looked at is not there.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/texts.h"
#include "platform/args.h"
#include "platform/display_language.h"
#include "platform/utf16.h"
#include "render/gdi.h"
#include "ui/hand_over.h"
#include "ui/window_scale.h"
#include "ui/window_style.h"

namespace {

const int TEXT_SIZE = 512;
const int KEY_PAUSE_MS = 20;  // between keys, as a fast typist leaves: a frame of the window's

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
    char no_free_port[TEXT_SIZE];
    snprintf(no_free_port, sizeof no_free_port, l.text->no_free_port, 9877, 9976);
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
                               {"five_from_fotos", five_from_fotos},
                               {"send_to_menu", l.text->send_to_menu},
                               {"no_free_port", no_free_port}};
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

int print_send_to() {
  wchar_t* folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_SendTo, 0, nullptr, &folder))) return 2;
  const std::wstring path = std::wstring(folder) + L"\\FerryLink.lnk";
  CoTaskMemFree(folder);
  printf("path %s\n", utf8(path.c_str()).c_str());
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  wchar_t target[MAX_PATH] = L"", arguments[TEXT_SIZE] = L"";
  const bool read =
      SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link)) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file)) &&
      SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
      SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
      SUCCEEDED(link->GetArguments(arguments, TEXT_SIZE));
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  if (!read) return 3;
  printf("target %s\narguments %s\n", utf8(target).c_str(), utf8(arguments).c_str());
  return 0;
}

int print_language() {
  const LANGID language = GetUserDefaultUILanguage();
  char name[DISPLAY_LANGUAGE_SIZE] = "";
  display_language(name, sizeof name);
  printf("langid 0x%04x\nname %s\n", language, name);
  return 0;
}

// A payload as --add sends it, or spoilt in one way; the sender's window class; dwData.
struct Forgery {
  const char* how;
  const wchar_t* sender_class;
  uint32_t kind;
};
const Forgery forge_cases[] = {
    {"valid", L"FerryLinkHandOver", HAND_OVER_KIND},
    {"other-class", L"NotFerryLink", HAND_OVER_KIND},
    {"no-sender", nullptr, HAND_OVER_KIND},
    {"other-kind", L"FerryLinkHandOver", 1},
    {"bad-tag", L"FerryLinkHandOver", HAND_OVER_KIND},
    {"bad-utf8", L"FerryLinkHandOver", HAND_OVER_KIND},
    {"no-nul", L"FerryLinkHandOver", HAND_OVER_KIND},
    {"too-long", L"FerryLinkHandOver", HAND_OVER_KIND},
    {"too-many", L"FerryLinkHandOver", HAND_OVER_KIND},
};

std::string forged_payload(const std::string& how, const char* path) {
  const std::string tag(HAND_OVER_TAG, sizeof HAND_OVER_TAG);
  std::string good = tag + path + std::string(1, '\0');
  if (how == "bad-tag") good[0] = 'X';
  if (how == "bad-utf8") good = tag + path + "\xC3" + std::string(1, '\0');
  if (how == "no-nul") good.pop_back();
  if (how == "too-long") good += std::string(HAND_OVER_SIZE, 'a') + std::string(1, '\0');
  if (how == "too-many")
    for (int i = 0; i < HAND_OVER_PATHS_MAX; i++) good += std::string("a") + std::string(1, '\0');
  return good;
}

int hand_over(const char* how, const char* path) {
  const Forgery* forgery = nullptr;
  for (const Forgery& f : forge_cases)
    if (strcmp(f.how, how) == 0) forgery = &f;
  HWND window = FindWindowW(L"FerryLink", nullptr);
  if (!forgery || !window) return 2;
  HINSTANCE module = GetModuleHandleW(nullptr);
  HWND sender = nullptr;
  if (forgery->sender_class) {
    WNDCLASSW sender_class = {};
    sender_class.lpfnWndProc = DefWindowProcW;
    sender_class.hInstance = module;
    sender_class.lpszClassName = forgery->sender_class;
    RegisterClassW(&sender_class);
    sender = CreateWindowExW(0, forgery->sender_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  }
  const std::string payload = forged_payload(how, path);
  COPYDATASTRUCT data = {forgery->kind, (DWORD)payload.size(), (void*)payload.data()};
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_COPYDATA, (WPARAM)sender, (LPARAM)&data, SMTO_ABORTIFHUNG, 5000, &answer))
    return 2;
  printf("answer %d\n", (int)answer);
  return 0;
}

// X keyboards type only the characters their keys make; xdotool maps a spare key for any other,
// and under wine the character is read from the keyboard's map only when the message loop gets
// to it, by which time the key may have been mapped back. Windows' Unicode input has no map.
int type_text(const char* text) {
  wchar_t* wide = utf8_to_wide(text);
  if (!wide) return 2;
  int typed = 0;
  for (const wchar_t* unit = wide; *unit; unit++) {
    INPUT keys[2] = {};
    for (INPUT& key : keys) {
      key.type = INPUT_KEYBOARD;
      key.ki.wScan = *unit;
      key.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    keys[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    if (SendInput(2, keys, sizeof(INPUT)) != 2) break;
    typed++;
    Sleep(KEY_PAUSE_MS);
  }
  free(wide);
  printf("typed %d\n", typed);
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
  if (argc >= 2 && strcmp(argv[1], "sendto") == 0) return print_send_to();
  if (argc >= 2 && strcmp(argv[1], "language") == 0) return print_language();
  if (argc >= 4 && strcmp(argv[1], "hand-over") == 0) return hand_over(argv[2], argv[3]);
  if (argc >= 3 && strcmp(argv[1], "type") == 0) return type_text(argv[2]);
  fprintf(stderr,
          "usage: window_probe texts | window | resources EXE | downloads | width TEXT | sendto | language |"
          " hand-over HOW PATH | type TEXT\n");
  return 1;
}
