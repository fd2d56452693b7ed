/*
 * Ties three control class names to their window procedures and turns class ordinals into names.
 */
#include "user/controls.h"

#include "user/window.h"

namespace user {

void RegisterControlClasses() {
  struct Entry {
    const char16_t* name;
    WNDPROC proc;
  };
  for (const Entry& e :
       {Entry{kButtonClass, ButtonProc}, Entry{kEditClass, EditProc}, Entry{kStaticClass, StaticProc}}) {
    WindowClass c;
    c.name = e.name;
    c.proc = e.proc;
    RegisterWindowClass(c);
  }
}

std::u16string_view ClassNameForOrdinal(WORD ordinal) {
  switch (ordinal) {
    case 0x80: return kButtonClass;
    case 0x81: return kEditClass;
    case 0x82: return kStaticClass;
    // RegisterControlClasses does not register this name or the next two, so an answer here does
    // not prove the class exists.
    case 0x83: return u"LISTBOX";
    case 0x84: return u"SCROLLBAR";
    case 0x85: return u"COMBOBOX";
    default: return {};
  }
}

}  // namespace user
