// The window manager's internals: classes, the window tree, z-order,
// activation and focus, the message queue and painting. The Win32-named
// functions in api.cpp check their arguments and forward here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/rect.h"
#include "gdi/region.h"

namespace host {
struct Event;
class Screen;
}  // namespace host

namespace user {

struct WindowClass {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HBRUSH background = nullptr;
};

// What a window class keeps on each of its windows: the dialog manager's
// state on a dialog, a control's state, a shell bar's buttons. The window
// owns it; it goes when the window is freed.
struct WindowData {
  virtual ~WindowData() = default;
};

struct Window {
  HWND handle = nullptr;
  const WindowClass* windowClass = nullptr;
  WNDPROC proc = nullptr;
  std::u16string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  gdi::Rect rect;                 // screen coordinates; the client area is the whole window
  Window* parent = nullptr;       // child windows only
  Window* owner = nullptr;        // top-level windows only
  std::vector<Window*> children;  // bottom to top
  UINT_PTR id = 0;                // a child's control id
  bool enabled = true;
  bool destroyed = false;
  bool topmost = false;        // stays above every normal top-level window (the shell's bars, popups)
  bool neverActive = false;    // never the active window: taps on it leave activation alone
  bool followsScreen = false;  // made with the default size: it keeps to the screen when that turns
  int callsRunning = 0;        // procedure calls on it in progress; it is freed only at 0
  gdi::Region update;          // screen coordinates
  bool eraseNeeded = false;
  std::unique_ptr<WindowData> data;  // the class's own state

  // The class's state when it is of type T.
  template <typename T>
  T* DataAs() const {
    return dynamic_cast<T*>(data.get());
  }
};

// A window is shown while its style has WS_VISIBLE; it is seen only when
// its ancestors are shown too.
inline bool IsShown(const Window* window) { return (window->style & WS_VISIBLE) != 0; }

// The top-level window a window belongs to (itself when it is one); null
// for null.
inline Window* TopLevelOf(Window* window) {
  while (window && window->parent) window = window->parent;
  return window;
}

// Whether `window` is `ancestor` or one of its descendants.
inline bool IsInside(const Window* window, const Window* ancestor) {
  for (const Window* w = window; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

// ---- Startup and the desktop -------------------------------------------

struct Settings {
  int width = 240;  // device pixels in the current orientation
  int height = 320;
};

// What the shell, the layer above, wants to hear of the window manager.
// The shell sets it once at start; the window manager never calls the
// shell by name.
struct ShellHooks {
  void (*activeWindowChanged)() = nullptr;
  void (*titleChanged)(const Window* window) = nullptr;
  // A soft key (0 left, 1 right) reached `window`'s default processing.
  void (*softKey)(Window* window, int index) = nullptr;
  void (*windowDestroyed)(Window* window) = nullptr;
  // The screen turned: the bars go to their places on the new screen.
  void (*screenChanged)() = nullptr;
};
void SetShellHooks(const ShellHooks& hooks);

// Installs the screen and sizes the framebuffer; the platform runs on it
// until Shutdown.
void Startup(host::Screen* screen, const Settings& settings);
void Shutdown();
host::Screen* CurrentScreen();
int ScreenWidth();
int ScreenHeight();
constexpr int kTitleBarHeight = 26;
constexpr int kMenuBarHeight = 26;
// The screen below the title bar: where a CW_USEDEFAULT top-level window goes.
gdi::Rect DefaultWindowArea();
// The screen between the title bar and the menu bar: where full-screen
// dialogs go.
gdi::Rect WorkArea();
// Turns the screen between portrait and landscape: the screen metrics
// change, every window that keeps to the screen is resized to it (and
// hears WM_SIZE), WM_SETTINGCHANGE goes to every top-level window, and
// everything is repainted. An open popup menu closes first.
void RotateScreen();

// ---- Classes and windows ------------------------------------------------

const WindowClass* RegisterWindowClass(const WindowClass& windowClass);
const WindowClass* FindWindowClass(std::u16string_view name);

Window* FromHandle(HWND handle);
HWND CreateWindowInternal(DWORD exStyle, const WindowClass* windowClass, std::u16string_view title,
                          DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                          HINSTANCE instance, LPVOID param);
bool DestroyWindowInternal(Window* window);
// Frees a destroyed window's record once no procedure call on it runs.
void FreeIfUnused(Window* window);
void EnableWindowInternal(Window* window, bool enable);
bool ShowWindowInternal(Window* window, int command);
void MoveWindowInternal(Window* window, const gdi::Rect& rect, bool repaint);
void SetWindowTitle(Window* window, std::u16string_view title);

const std::vector<Window*>& TopLevelWindows();  // bottom to top
// Every live window, top-level windows bottom to top, each followed by its
// children; for dumps and counts.
std::vector<Window*> AllWindows();
// Window records held, destroyed ones not yet freed included.
size_t WindowRecordCount();
Window* FindTopLevel(std::u16string_view className, std::u16string_view title);
Window* MainWindow();  // the program's first top-level window, closed from outside
Window* ActiveWindow();
Window* FocusWindow();
void Activate(Window* window);
// Tells the shell that the active window changed (its bars follow it).
void ActiveWindowChanged();
// Hands a soft key that reached `window` to the shell.
void SoftKeyReached(Window* window, int index);
// Tells the shell that the screen's size changed.
void ScreenChanged();
// Activates a window, or with `withOwned` the topmost window it owns that
// is shown (an open dialog), and raises the host's window.
void BringToFront(Window* window, bool withOwned);
Window* SetFocusInternal(Window* window);
Window* WindowAtPoint(int x, int y);  // topmost visible window under a screen point

// ---- Messages ------------------------------------------------------------

LRESULT Send(Window* window, UINT message, WPARAM wParam, LPARAM lParam);
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts ahead of everything queued: the next message taken.
void PostNext(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuit(int exitCode);

// The one message pump, under the main loop, every modal loop and the
// tests. It takes posted messages and input first, then the quit message,
// then paints; with nothing of those it presents what was drawn and takes
// the host's next event. Block waits for one; Poll answers false when the
// host has none either.
enum class PumpWait : uint8_t { Block, Poll };
bool TakeMessage(MSG* msg, PumpWait wait);
// GetMessageW's part: blocks; false for WM_QUIT.
bool NextMessage(MSG* msg);
// Handles what is queued and due (input, posted messages, paints) without
// waiting, until nothing is left; then presents. A WM_QUIT it meets stays
// posted. For tests and benchmarks.
void PumpUntilIdle();
// Whether PostQuitMessage was called and its WM_QUIT not yet taken.
bool QuitPosted(int* exitCode);
// A close from outside the program: WM_CLOSE to the main window, or only
// raising the program while something modal is open.
void CloseProgramFromOutside();
// A private message that carries a soft key (wParam 0 left, 1 right) to the
// active window; its default processing hands it to the shell. Posted, so
// a popup's loop runs from the pump, never inside the host's event handling.
constexpr UINT kSoftKeyMessage = 0x03F1;
// A private thread message that turns the screen (the host's rotation
// key); the pump carries it out itself, outside the host's event handling.
constexpr UINT kRotateMessage = 0x03F2;
LRESULT DefaultProcessing(Window* window, UINT message, WPARAM wParam, LPARAM lParam);
bool KeyIsDown(int virtualKey);
// Empty the queue and forget input state (for Shutdown).
void ResetQueue();
void ResetInput();

// Turns one raw host event into messages or actions.
void HandleHostEvent(const host::Event& event);
Window* SetCaptureInternal(Window* window);
Window* CaptureWindow();
// Starts or stops the host's text input (an edit has the focus).
void SetTextInput(bool on);
bool TextInputOn();
// The character that TranslateMessage makes of a key-down, or 0.
WCHAR CharacterForKey(UINT virtualKey, bool shift, bool control);

// The message box's loop (MessageBoxW).
int RunMessageBox(Window* owner, std::u16string_view text, std::u16string_view caption, UINT type);

// ---- Painting ------------------------------------------------------------

void Invalidate(Window* window, const gdi::Rect* screenRect, bool erase);
// Invalidates, with erasing, what windows other than `except` show of a
// screen area (a window over them went away).
void InvalidateUncovered(const gdi::Rect& area, const Window* except);
gdi::Region VisibleRegion(const Window* window);
HDC BeginPaintInternal(Window* window, PAINTSTRUCT* paint);
Window* NextWindowToPaint();
// Presents the framebuffer when something was drawn since the last present.
void PresentIfDirty();

}  // namespace user
