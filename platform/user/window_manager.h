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

// What the shell keeps on a window of its own (menu bars, the title bar).
enum class ShellRole : uint8_t { None, TitleBar, MenuBar };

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
  bool topmost = false;  // the shell's bars stay above every other window
  ShellRole shellRole = ShellRole::None;
  gdi::Region update;  // screen coordinates
  bool eraseNeeded = false;
  void* shellData = nullptr;  // owned by the shell for its own windows
  void (*destroyShellData)(void*) = nullptr;
};

// A window is shown while its style has WS_VISIBLE; it is seen only when
// its ancestors are shown too.
inline bool IsShown(const Window* window) { return (window->style & WS_VISIBLE) != 0; }

// ---- Startup and the desktop -------------------------------------------

struct Settings {
  int width = 240;  // device pixels in the current orientation
  int height = 320;
  long quitAfterFrames = 0;  // 0: never
};

// Installs the screen and sizes the framebuffer; the platform runs on it
// until Shutdown.
void Startup(host::Screen* screen, const Settings& settings);
void Shutdown();
host::Screen* CurrentScreen();
long QuitAfterFrames();
int ScreenWidth();
int ScreenHeight();
constexpr int kTitleBarHeight = 26;
constexpr int kMenuBarHeight = 26;
// The screen below the title bar: where a CW_USEDEFAULT top-level window goes.
gdi::Rect DefaultWindowArea();

// ---- Classes and windows ------------------------------------------------

const WindowClass* RegisterWindowClass(const WindowClass& windowClass);
const WindowClass* FindWindowClass(std::u16string_view name);

Window* FromHandle(HWND handle);
HWND CreateWindowInternal(DWORD exStyle, const WindowClass* windowClass, std::u16string_view title,
                          DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                          HINSTANCE instance, LPVOID param);
bool DestroyWindowInternal(Window* window);
// Frees the records of destroyed windows; only when no message call runs.
void FreeDestroyedWindows();
bool ShowWindowInternal(Window* window, int command);
void MoveWindowInternal(Window* window, const gdi::Rect& rect, bool repaint);
void SetWindowTitle(Window* window, std::u16string_view title);

const std::vector<Window*>& TopLevelWindows();  // bottom to top
Window* FindTopLevel(std::u16string_view className, std::u16string_view title);
Window* MainWindow();  // the program's first top-level window, closed from outside
Window* ActiveWindow();
Window* FocusWindow();
void Activate(Window* window);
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
// The next message: posted messages and input first, then the quit message,
// then paints; waits on the host when there is nothing. False for WM_QUIT.
bool NextMessage(MSG* msg);
// Handles what is queued and due (input, posted messages, paints) without
// waiting, until nothing is left; then presents. For tests and benchmarks.
void PumpUntilIdle();
// Whether PostQuitMessage was called and its WM_QUIT not yet taken.
bool QuitPosted(int* exitCode);
long FramesPresented();
// A close from outside the program: WM_CLOSE to the main window, or only
// raising the program while something modal is open.
void CloseProgramFromOutside();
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
