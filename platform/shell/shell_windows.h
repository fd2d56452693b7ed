// The shell's own windows: the title bar and the menu bars.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "user/window.h"

namespace shell {

// Colours of the bars.
inline constexpr COLORREF kTitleBarColor = RGB(0, 51, 153);
inline constexpr COLORREF kMenuBarColor = RGB(48, 48, 48);
inline constexpr COLORREF kMenuBarDivider = RGB(128, 128, 128);
inline constexpr COLORREF kMenuBarPressed = RGB(0, 51, 153);
inline constexpr COLORREF kBarText = RGB(255, 255, 255);

extern const char16_t kTitleBarClass[];
extern const char16_t kMenuBarClass[];
extern const char16_t kPopupMenuClass[];

LRESULT CALLBACK TitleBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MenuBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PopupMenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Popup menus: opened upwards from a bar's button, at the bar's side of
// it, in a loop of their own until an item is chosen or the menu closes.
// A chosen item's command is posted to the bar's window.
inline constexpr int kPopupItemHeight = 24;
inline constexpr int kPopupSeparatorHeight = 7;
inline constexpr int kPopupTextInset = 8;
inline constexpr COLORREF kPopupFace = RGB(255, 255, 255);
inline constexpr COLORREF kPopupBorder = RGB(96, 96, 96);
inline constexpr COLORREF kPopupText = RGB(0, 0, 0);
void RunPopupMenu(user::Window* bar, int index, bool byKey);
// Closes the popup menu that is open, if any.
void CloseOpenPopupMenu();
const user::WindowClass* PopupMenuClass();

// One item of a soft key's popup menu: a command, or a separator.
struct PopupItem {
  std::u16string text;
  WORD command = 0;
  bool separator = false;
};

// One soft-key button: a command, or a popup menu of items.
struct MenuBarButton {
  std::u16string text;
  WORD command = 0;
  bool popup = false;
  std::vector<PopupItem> items;  // a popup's
};

struct MenuBarData : user::WindowData {
  std::vector<MenuBarButton> buttons;  // left, right
  int pressed = -1;                    // the button under the stylus, or whose popup is open
};

const user::WindowClass* MenuBarClass();
// The bar's buttons, or null for a window that is no menu bar.
MenuBarData* MenuBarDataOf(const user::Window* bar);
// The menu bar that stands for a top-level window (its newest), or null.
user::Window* MenuBarOf(const user::Window* owner);
// Reads a bar's buttons from a menu resource: each top-level item is one.
bool LoadMenuBarButtons(HINSTANCE instance, UINT menuId, std::vector<MenuBarButton>* buttons);
// Makes a top-level window's menu bar of these buttons; null on failure.
HWND CreateMenuBarWindow(user::Window* parent, HINSTANCE instance, std::vector<MenuBarButton> buttons);
void PressMenuBarButton(user::Window* bar, int index);
// Shows a button pressed (-1: none).
void SetPressed(user::Window* bar, int index);
// The button under a point of the bar's client area, or -1.
int ButtonAt(const user::Window* bar, int x);

// What SHInitDialog asked for a dialog (SHIDIF_ flags), or 0.
DWORD DialogFlagsOf(const user::Window* dialog);
// The title bar's "ok" button: its width at the bar's right end, and
// whether the active window shows it.
inline constexpr int kDoneButtonWidth = 26;
inline constexpr COLORREF kDoneButtonColor = RGB(0, 82, 204);
bool ActiveWindowWantsDoneButton();
// Keeps the flags, sizes the dialog and makes its empty menu bar.
void InitDialog(user::Window* dialog, DWORD flags);

// Draws `text` in the bar's text colour, left-aligned at x or centred on it,
// vertically centred in a bar of the given height.
void DrawBarText(HDC dc, int x, int height, const std::u16string& text, bool centred, const RECT& clip);

}  // namespace shell
