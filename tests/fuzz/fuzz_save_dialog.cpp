// Fuzzes the Save dialog's handling of typed names (GetSaveFileNameW,
// platform/shell/save_dialog.cpp) on the headless screen, in a folder of
// the run's own made once with a file, a sub-folder, a link to the file, a
// link to the sub-folder, a dangling link, a link loop and a named pipe.
// An input is:
//   byte 0    the answers to the message boxes, a bit a box from the
//             lowest: 1 is Yes (a box with OK alone takes OK either way);
//   byte 1    the record's buffer: nMaxFile is 16, 64, MAX_PATH or 1024
//             units (the low two bits); bit 2 presses Save with Enter
//             rather than the soft key;
//   the rest  UTF-16 units, little-endian, typed one by one into the name
//             field over the offered name (all selected), so that lone
//             surrogates, blanks and control units are typed too; the unit
//             U+E000 types the folder's absolute path instead.
// After Save the boxes are answered from byte 0; after a box that leaves
// the dialog open (OK, or No) Save is pressed again, until the answers run
// out and Cancel ends it. Besides the sanitizers' checks:
//   - the dialog always ends, TRUE only after the question for a file that
//     exists, and every refusal says why in a box;
//   - on TRUE, lpstrFile is NUL-terminated within nMaxFile, nFileOffset
//     follows its last slash and nFileExtension, when set, a dot after it;
//     the path names no folder, pipe or link loop, and exists only when the
//     question was asked and answered Yes; a relative name that stays
//     inside the folder (no "..") gives the folder, a slash and the name;
//   - the folder's entries are as they were (the dialog writes nothing);
//   - once it closed, no window, GDI object or device context is left.
#include <windows.h>
#include <commdlg.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gdi/device_context.h"
#include "gdi/objects.h"
#include "kernel/codepage.h"
#include "shell/shell_windows.h"
#include "tests/support/headless_platform.h"
#include "user/dialog_manager.h"
#include "user/message_box.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kFolderUnit = 0xE000;  // typed as the folder's absolute path
constexpr DWORD kBufferSizes[] = {16, 64, MAX_PATH, 1024};
constexpr char16_t kOffered[] = u"Untitled.txt";

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string g_folder;       // the run's own folder, made once
std::u16string g_folder16;  // the same, as typed
testing_support::HeadlessPlatform* g_platform = nullptr;  // made once, kept to the end
HWND g_owner = nullptr;                                   // the dialog's owner window

std::string g_runtimeFolder;  // the platform's XDG_RUNTIME_DIR, its own

void RemoveFolders() {
  std::error_code ignored;
  fs::remove_all(g_folder, ignored);
  if (!g_runtimeFolder.empty()) fs::remove_all(g_runtimeFolder, ignored);
}

void MakeFolder() {
  std::string pattern = (fs::temp_directory_path() / "tarnel-fuzz-save-XXXXXX").string();
  Require(mkdtemp(pattern.data()) != nullptr);
  g_folder = pattern;
  g_folder16 = kernel::ConvertFromUtf8(g_folder);
  std::atexit(RemoveFolders);
  const std::string f = g_folder + "/";
  std::ofstream(f + "kept.txt") << "last round\n";
  std::ofstream(f + "Untitled.txt") << "the offered name's file\n";
  Require(fs::create_directory(f + "sub"));
  std::ofstream(f + "sub/inner.txt") << "inside\n";
  Require(symlink("kept.txt", (f + "link.txt").c_str()) == 0);
  Require(symlink("sub", (f + "sublink").c_str()) == 0);
  Require(symlink("nowhere.txt", (f + "dangling.txt").c_str()) == 0);
  Require(symlink("loop.txt", (f + "loop.txt").c_str()) == 0);
  Require(symlink("loop-b.txt", (f + "loop-a.txt").c_str()) == 0);
  Require(symlink("loop-a.txt", (f + "loop-b.txt").c_str()) == 0);
  Require(mkfifo((f + "pipe.txt").c_str(), 0600) == 0);
}

// The folder's entries, each with what would show a change: kind, size,
// modification time and a link's target.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(g_folder)) {
    struct stat info;
    Require(lstat(entry.path().c_str(), &info) == 0);
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
                        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    if (S_ISLNK(info.st_mode)) state += " -> " + fs::read_symlink(entry.path()).string();
    entries[entry.path().string()] = state;
  }
  return entries;
}

user::Window* TopModalOfClass(std::u16string_view name) {
  user::ModalLoop* loop = user::TopModal();
  user::Window* window = loop ? loop->window() : nullptr;
  return window && window->windowClass->name == name ? window : nullptr;
}

// One run of the dialog: what the input asks and what was seen.
struct Run {
  uint8_t answers = 0;
  int boxesLeft = 8;  // answers in byte 0; Cancel once they run out
  bool saveByEnter = false;
  bool lastAnswerYes = false;  // the last box was a question answered Yes
  bool asked = false;          // a question was answered Yes
  bool refusedSilently = false;
};
Run g_run;

void PressSave() {
  if (g_run.saveByEnter)
    g_platform->PushKey(VK_RETURN);
  else
    g_platform->PushKey(VK_F1);
}

// Runs when the program waits after Save: answers the box over the
// dialog, or, when the dialog stays with none, notes it. Nothing to do
// once the dialog is gone.
void Answer() {
  user::Window* box = TopModalOfClass(user::kMessageBoxClass);
  if (!box) {
    if (TopModalOfClass(user::kDialogClass)) {
      g_run.refusedSilently = true;
      g_platform->PushKey(VK_F2);
    }
    return;
  }
  const bool yes = (g_run.answers >> (8 - g_run.boxesLeft)) & 1;
  --g_run.boxesLeft;
  const bool question = box->children.size() == 2;
  g_run.lastAnswerYes = question && yes;
  if (question && !yes) g_platform->PushKey(VK_RIGHT);  // いいえ
  g_platform->PushKey(VK_RETURN);
  if (g_run.lastAnswerYes) {
    g_run.asked = true;
    return;  // the dialog ends with the file chosen
  }
  g_platform->screen().PushAction([] {
    if (!TopModalOfClass(user::kDialogClass) || TopModalOfClass(user::kMessageBoxClass)) return;
    if (g_run.boxesLeft == 0) {
      g_platform->PushKey(VK_F2);
      return;
    }
    PressSave();
    g_platform->screen().PushAction(Answer);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeFolder();
  setenv("TARNEL_DOCUMENTS", g_folder.c_str(), 1);
  // Never destroyed: the platform's own statics, made after it, would be
  // gone before it stops. Its runtime folder goes with the run's folder.
  g_platform = new testing_support::HeadlessPlatform;
  if (const char* runtime = getenv("XDG_RUNTIME_DIR")) g_runtimeFolder = runtime;
  g_owner = testing_support::CreateOwnerWindow(DefWindowProcW);
  Require(g_owner != nullptr);
  g_platform->PumpUntilIdle();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  g_run = {};
  g_run.answers = data[0];
  g_run.saveByEnter = data[1] & 4;
  const DWORD maxFile = kBufferSizes[data[1] & 3];
  std::u16string typed;
  for (size_t i = 2; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (unit == kFolderUnit)
      typed += g_folder16;
    else
      typed += unit;
  }

  // The buffer is as long as the record says, so that a write past it is
  // seen; it offers a name as the program does.
  std::vector<WCHAR> file(maxFile, 0);
  const size_t offered = std::min<size_t>(std::char_traits<char16_t>::length(kOffered), maxFile - 1);
  std::copy(kOffered, kOffered + offered, file.begin());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = g_owner;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = maxFile;
  ofn.lpstrDefExt = u".txt";

  const std::map<std::string, std::string> before = Snapshot();
  const size_t windowsBefore = user::AllWindows().size();
  const int objectsBefore = gdi::LiveObjectCount();
  const int contextsBefore = gdi::LiveDeviceContextCount();

  // What the field holds when Save is pressed: the typed units as the
  // edit control took them.
  std::u16string field;
  g_platform->screen().PushAction([&] {
    g_platform->PushText(typed);
    g_platform->screen().PushAction([&] {
      if (user::Window* focus = user::FocusWindow()) field = focus->title;
      PressSave();
      g_platform->screen().PushAction(Answer);
    });
  });
  const BOOL answer = GetSaveFileNameW(&ofn);
  g_platform->PumpUntilIdle();
  // An answer left for a dialog that ended runs now, and does nothing.
  host::Event stale;
  while (!g_platform->screen().ScriptEmpty()) g_platform->screen().WaitEvent(&stale, 0);
  g_platform->PumpUntilIdle();

  Require(!user::TopModal());
  Require(!g_run.refusedSilently);
  Require(answer == FALSE || answer == TRUE);
  if (answer) {
    const auto end = std::find(file.begin(), file.end(), u'\0');
    Require(end != file.end());
    const std::u16string path(file.begin(), end);
    Require(!path.empty() && path.front() == u'/');
    Require(ofn.nFileOffset > 0 && ofn.nFileOffset < path.size() && path[ofn.nFileOffset - 1] == u'/');
    Require(path.find(u'/', ofn.nFileOffset) == std::u16string::npos);
    if (ofn.nFileExtension != 0)
      Require(ofn.nFileExtension > ofn.nFileOffset + 1u && ofn.nFileExtension <= path.size() &&
              path[ofn.nFileExtension - 1] == u'.');
    bool loneSurrogate = false;
    const std::string utf8 = kernel::ConvertToUtf8(path, &loneSurrogate);
    Require(!loneSurrogate && utf8.find('\0') == std::string::npos);
    struct stat info;
    if (stat(utf8.c_str(), &info) == 0) {
      Require(S_ISREG(info.st_mode));
      Require(g_run.asked);  // an existing file only after Yes
    } else {
      Require(errno == ENOENT || errno == ENOTDIR);  // a new file: no loop, nothing unreadable
      Require(!g_run.asked);
    }
    // A relative name that stays inside the folder names the folder's entry.
    std::u16string name(field);
    while (!name.empty() && name.front() == u' ') name.erase(0, 1);
    if (!name.empty() && name.front() != u'/' && name.find(u"..") == std::u16string::npos)
      Require(path.compare(0, g_folder16.size() + 1, g_folder16 + u"/") == 0);
  }
  Require(Snapshot() == before);
  Require(user::AllWindows().size() == windowsBefore);
  Require(gdi::LiveObjectCount() == objectsBefore);
  Require(gdi::LiveDeviceContextCount() == contextsBefore);
  return 0;
}
