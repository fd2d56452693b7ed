// The message box: a modal box over its owner with a caption, a text and
// the buttons its flags ask for.
#pragma once

#include <windows.h>

#include <string_view>

namespace user {

struct Window;

inline constexpr char16_t kMessageBoxClass[] = u"TarnelMessageBox";

// The text a message box shows (its caption is its title); empty for any
// other window.
std::u16string_view MessageBoxText(const Window* box);

// MessageBoxW's loop: answers the button chosen (IDYES, IDOK, ...).
int RunMessageBox(Window* owner, std::u16string_view text, std::u16string_view caption, UINT type);

}  // namespace user
