#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wchar.h>

#include "ui/send_to.h"

namespace {

const wchar_t SHORTCUT_NAME[] = L"\\FerryLink.lnk";
const wchar_t ADD_ARGUMENT[] = L"--add";
const wchar_t DESCRIPTION[] = L"FerryLink";
// A shortcut's target and arguments are read into buffers of this many UTF-16 units (the .lnk
// format's own limit for them); this executable's path must fit one too.
const DWORD LINK_TEXT_UNITS = 1024;
const size_t SHORTCUT_PATH_UNITS = 1024;

// SendTo\FerryLink.lnk into `out` (SHORTCUT_PATH_UNITS units). 0, or -1 when the folder is unknown.
int shortcut_path(wchar_t* out) {
  wchar_t* folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_SendTo, 0, nullptr, &folder))) return -1;
  const int written = swprintf(out, SHORTCUT_PATH_UNITS, L"%ls%ls", folder, SHORTCUT_NAME);
  CoTaskMemFree(folder);
  return written > 0 && (size_t)written < SHORTCUT_PATH_UNITS ? 0 : -1;
}

// This executable's path into `out` (LINK_TEXT_UNITS units). 0, or -1 when it does not fit.
int own_path(wchar_t* out) {
  const DWORD units = GetModuleFileNameW(nullptr, out, LINK_TEXT_UNITS);
  return units > 0 && units < LINK_TEXT_UNITS ? 0 : -1;
}

// COM on this thread for one call: each success of CoInitializeEx (S_FALSE too) needs its end.
struct ComUse {
  bool started;
};
ComUse com_begin() { return ComUse{SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))}; }
void com_end(ComUse use) {
  if (use.started) CoUninitialize();
}

IShellLinkW* new_link() {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link)))
    return nullptr;
  return link;
}

// Loads the shortcut at `path`: true when it runs `target`; with_add tells whether with --add.
bool link_runs(const wchar_t* path, const wchar_t* target, bool* with_add) {
  *with_add = false;
  IShellLinkW* link = new_link();
  if (!link) return false;
  bool runs = false;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
    wchar_t linked[LINK_TEXT_UNITS] = L"";
    wchar_t arguments[LINK_TEXT_UNITS] = L"";
    // The raw path: a target path that holds environment variables is not expanded for us.
    if (SUCCEEDED(file->Load(path, STGM_READ)) &&
        SUCCEEDED(link->GetPath(linked, (int)LINK_TEXT_UNITS, nullptr, SLGP_RAWPATH))) {
      runs = CompareStringOrdinal(linked, -1, target, -1, TRUE) == CSTR_EQUAL;
      *with_add =
          SUCCEEDED(link->GetArguments(arguments, (int)LINK_TEXT_UNITS)) && wcscmp(arguments, ADD_ARGUMENT) == 0;
    }
    file->Release();
  }
  link->Release();
  return runs;
}

int write_link(const wchar_t* path, const wchar_t* target) {
  IShellLinkW* link = new_link();
  if (!link) return -1;
  int result = -1;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->SetPath(target)) && SUCCEEDED(link->SetArguments(ADD_ARGUMENT)) &&
      SUCCEEDED(link->SetDescription(DESCRIPTION)) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
    if (SUCCEEDED(file->Save(path, TRUE))) result = 0;
    file->Release();
  }
  link->Release();
  return result;
}

// Whether the shortcut runs this executable with --add; false when there is none.
bool listed_now(const wchar_t* shortcut, const wchar_t* self) {
  if (GetFileAttributesW(shortcut) == INVALID_FILE_ATTRIBUTES) return false;
  bool with_add = false;
  return link_runs(shortcut, self, &with_add) && with_add;
}

}  // namespace

void send_to_read(SendToBox* box) {
  wchar_t shortcut[SHORTCUT_PATH_UNITS];
  wchar_t self[LINK_TEXT_UNITS];
  box->failed = false;
  box->shown = shortcut_path(shortcut) == 0 && own_path(self) == 0;
  box->listed = false;
  if (!box->shown) return;
  const ComUse com = com_begin();
  box->listed = listed_now(shortcut, self);
  com_end(com);
}

void send_to_change(SendToBox* box, bool listed) {
  wchar_t shortcut[SHORTCUT_PATH_UNITS];
  wchar_t self[LINK_TEXT_UNITS];
  if (shortcut_path(shortcut) != 0 || own_path(self) != 0) {
    box->failed = true;
    return;
  }
  const ComUse com = com_begin();
  if (listed) {
    write_link(shortcut, self);
  } else {
    // Another copy's shortcut stays: it is not this one's to take away.
    bool with_add = false;
    if (link_runs(shortcut, self, &with_add)) DeleteFileW(shortcut);
  }
  box->listed = listed_now(shortcut, self);
  com_end(com);
  box->failed = box->listed != listed;
}
