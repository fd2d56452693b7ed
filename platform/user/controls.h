// The platform's controls: BUTTON (push buttons), EDIT (single line) and
// STATIC (text and icon), drawn as a small phone UI draws them. Each
// keeps its state in its window's data slot and tells its parent what
// happened with WM_COMMAND (the control's id in the low word, the
// notification in the high word, the control's handle in lParam).
#pragma once

#include <windows.h>

#include <string_view>

namespace user {

inline constexpr char16_t kButtonClass[] = u"BUTTON";
inline constexpr char16_t kEditClass[] = u"EDIT";
inline constexpr char16_t kStaticClass[] = u"STATIC";

// Colours every control and dialog shares (COLORREF values).
inline constexpr COLORREF kDialogBackground = RGB(255, 255, 255);
inline constexpr COLORREF kControlFace = RGB(255, 255, 255);
inline constexpr COLORREF kControlText = RGB(0, 0, 0);
inline constexpr COLORREF kControlBorder = RGB(96, 96, 96);
inline constexpr COLORREF kDisabledText = RGB(160, 160, 160);
// The focus mark, the selection and a pressed button's face.
inline constexpr COLORREF kFocusColor = RGB(0, 102, 204);
inline constexpr COLORREF kOnFocusText = RGB(255, 255, 255);

// Registers the three classes (at the window manager's start).
void RegisterControlClasses();

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The class name for a dialog template's class ordinal: 0x80 BUTTON,
// 0x81 EDIT, 0x82 STATIC, 0x83 LISTBOX, 0x84 SCROLLBAR, 0x85 COMBOBOX.
// Empty for any other ordinal.
std::u16string_view ClassNameForOrdinal(WORD ordinal);

}  // namespace user
