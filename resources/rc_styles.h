// The style constants that app.rc uses, for the resource compiler only: the
// C++ code takes the same values from the platform's windows.h and never
// includes this file.
#pragma once

// Window styles
#define WS_POPUP 0x80000000
#define WS_CHILD 0x40000000
#define WS_VISIBLE 0x10000000
#define WS_DISABLED 0x08000000
#define WS_CAPTION 0x00C00000
#define WS_BORDER 0x00800000
#define WS_GROUP 0x00020000
#define WS_TABSTOP 0x00010000

// Extended window styles: the title bar shows an "ok" button.
#define WS_EX_CAPTIONOKBTN 0x80000000

// Dialog styles; the resource compiler sets DS_SETFONT itself when a
// template has a FONT statement.
#define DS_SETFONT 0x40

// Button styles
#define BS_PUSHBUTTON 0x0000
#define BS_NOTIFY 0x4000

// Edit styles
#define ES_LEFT 0x0000
#define ES_RIGHT 0x0002
#define ES_AUTOHSCROLL 0x0080
#define ES_NUMBER 0x2000

// Static styles
#define SS_LEFT 0x0000
#define SS_ICON 0x0003
#define SS_NOPREFIX 0x0080
#define SS_REALSIZEIMAGE 0x0800

// Dialog commands, for the soft-key menu
#define IDOK 1
#define IDCANCEL 2
