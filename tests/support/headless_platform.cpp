/*
 * Runs the windowing platform inside the test process on a screen without a display, and turns
 * scripted input into the events a real host would send. The constructor prepares the screen and a
 * private runtime folder before it starts the shell on them, and the destructor undoes this in
 * reverse. Pushed input waits on the screen until the message queue is pumped; after that, Pixel
 * and DumpWindowTree let a test look at the picture and at the windows.
 */
#include "tests/support/headless_platform.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "gdi/device_context.h"
#include "kernel/codepage.h"
#include "kernel/module.h"
#include "shell/shell.h"
#include "user/message_box.h"
#include "user/message_queue.h"
#include "user/startup.h"
#include "user/window.h"

namespace testing_support {

HeadlessPlatform::HeadlessPlatform(int width, int height, long quitAfterFrames) {
  // The tests choose their screen from the host's table as the program's
  // entry does; the name is the headless maker's, so the screen is one.
  host::RegisterScreen("headless", &host::CreateHeadlessScreen);
  // The cast is unchecked and holds because the name was registered with the headless maker just
  // above. release() hands the ownership over to `screen_`.
  screen_.reset(static_cast<host::HeadlessScreen*>(host::CreateScreen("headless").release()));
  // Runs never meet each other or a user's running copy: the single-instance
  // socket goes into a folder of this process's own, and so does the state
  // folder, where the program keeps the journal of an unsaved round.
  std::string runtime = (std::filesystem::temp_directory_path() / "tarnel-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's, hence the writable string. If it fails,
  // `runtimeDir_` stays empty: the environment is left as it was and the destructor has no folder
  // to remove.
  if (mkdtemp(runtime.data())) {
    runtimeDir_ = runtime;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", runtime.c_str(), 1);
    setenv("XDG_STATE_HOME", (runtime + "/state").c_str(), 1);
  }
  host::Settings hostSettings;
  hostSettings.quitAfterFrames = quitAfterFrames;
  screen_->Open(width, height, hostSettings, nullptr);
  user::Settings settings;
  settings.width = width;
  settings.height = height;
  shell::StartPlatform(screen_.get(), settings);
  gdi::Framebuffer& framebuffer = gdi::Screen();
  // Filled after the platform has started and before a test makes its first window, so a pixel
  // still in this colour was not painted since.
  framebuffer.Fill(framebuffer.Bounds(), kUnpainted);
}

HeadlessPlatform::~HeadlessPlatform() {
  // The platform was given a bare pointer to the screen, so it stops while `screen_` still lives;
  // members are destroyed after this body. The folder goes once the platform has stopped, and an
  // error in removing it is dropped.
  shell::StopPlatform();
  std::error_code ignored;
  if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, ignored);
}

void HeadlessPlatform::PumpUntilIdle() { user::PumpUntilIdle(); }

uint32_t HeadlessPlatform::Pixel(int x, int y) const { return screen_->Presented(x, y); }

void HeadlessPlatform::PushKey(uint32_t virtualKey, bool control, bool shift) {
  // The modifiers are keys of their own, held around the key, as a
  // keyboard sends them.
  auto push = [&](host::EventType type, uint32_t key) {
    // The modifiers' own events carry both flags too. With Ctrl and Shift the order is Ctrl down,
    // Shift down, key down, key up, Shift up, Ctrl up, so the releases mirror the presses.
    host::Event event{type};
    event.virtualKey = key;
    event.control = control;
    event.shift = shift;
    screen_->Push(event);
  };
  if (control) push(host::EventType::KeyDown, VK_CONTROL);
  if (shift) push(host::EventType::KeyDown, VK_SHIFT);
  push(host::EventType::KeyDown, virtualKey);
  push(host::EventType::KeyUp, virtualKey);
  if (shift) push(host::EventType::KeyUp, VK_SHIFT);
  if (control) push(host::EventType::KeyUp, VK_CONTROL);
}

void HeadlessPlatform::PushTap(int x, int y) {
  for (host::EventType type : {host::EventType::PointerDown, host::EventType::PointerUp}) {
    host::Event event{type};
    event.x = x;
    event.y = y;
    screen_->Push(event);
  }
}

void HeadlessPlatform::PushText(std::u16string_view text) {
  // One event goes out for each UTF-16 unit, so a character outside the basic plane arrives as
  // two, its high surrogate first.
  for (char16_t unit : text) {
    host::Event event{host::EventType::Text};
    event.unit = unit;
    screen_->Push(event);
  }
}

void HeadlessPlatform::PushComposition(std::u16string_view text, int cursor, int length) {
  // The whole composition travels in a single event, and an empty text still sends one, which is
  // how its end is told.
  host::Event event{host::EventType::Composition};
  event.text = text;
  event.cursor = cursor;
  event.length = length;
  screen_->Push(event);
}

HWND CreateOwnerWindow(WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = u"Owner";
  if (!RegisterClassW(&wc)) return nullptr;
  return CreateWindowExW(0, u"Owner", u"Owner", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

namespace {

// Counts the parents above a window: 0 for a top-level one, 2 for a child's child.
int Depth(const user::Window* w) {
  int depth = 0;
  for (; w->parent; w = w->parent) ++depth;
  return depth;
}

}  // namespace

std::string DumpWindowTree() {
  std::string out;
  for (const user::Window* w : user::AllWindows()) {
    char line[160];
    // "%*s" with an empty string pads to the given width, so depth 2 gives four spaces. The buffer
    // cuts this part at 159 characters; the title and the box's text are appended outside it and
    // keep their full length.
    std::snprintf(line, sizeof line, "%*s%s id=%d (%d,%d)-(%d,%d) style=%08X", Depth(w) * 2, "",
                  kernel::ConvertToUtf8(w->windowClass->name).c_str(), static_cast<int>(w->id), w->rect.left,
                  w->rect.top, w->rect.right, w->rect.bottom, static_cast<unsigned>(w->style));
    out += line;
    out += " \"" + kernel::ConvertToUtf8(w->title) + "\"";
    if (std::u16string_view text = user::MessageBoxText(w); !text.empty())
      out += " text \"" + kernel::ConvertToUtf8(text) + "\"";
    if (!user::IsShown(w)) out += " hidden";
    if (!w->enabled) out += " disabled";
    if (user::FocusWindow() == w) out += " focus";
    out += "\n";
  }
  return out;
}

}  // namespace testing_support
