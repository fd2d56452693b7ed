// The program's resource identifiers. Read by the resource compiler and by
// the C++ code alike, so everything here is a plain #define.
#pragma once

// Strings
#define IDS_APP_TITLE 1     // "Tarnel": the main window's title
#define IDS_WINDOW_CLASS 2  // "QUENDA": the main window's class name

// Icon
#define IDI_APP_ICON 101  // the program icon, 32 x 32 in 16 colours

// Menus and accelerators
#define IDR_ACCELERATORS 2   // Ctrl+A (About) and Ctrl+Q
#define IDR_MAIN_MENU 102    // the main window's menu bar: File and Tools
#define IDR_DIALOG_MENU 130  // the entry dialogs' soft keys: OK and Cancel

// Dialog templates
#define IDD_ABOUT 105         // About, portrait
#define IDD_ABOUT_WIDE 106    // About, landscape: the same controls, laid out wider
#define IDD_SCORE_ENTRY 129   // the score keypad
#define IDD_PLAYER_NAMES 131  // the four player names

// Controls of the score keypad (IDD_SCORE_ENTRY). The digit keys are in
// order 1 to 9, then 0, so that key id - 999 taken mod 10 is its digit.
#define IDC_KEY_1 1000
#define IDC_KEY_2 1001
#define IDC_KEY_3 1002
#define IDC_KEY_4 1003
#define IDC_KEY_5 1004
#define IDC_KEY_6 1005
#define IDC_KEY_7 1006
#define IDC_KEY_8 1007
#define IDC_KEY_9 1008
#define IDC_KEY_0 1009
#define IDC_KEY_CLEAR 1010
#define IDC_SCORE_EDIT 1011

// Controls of the player names dialog (IDD_PLAYER_NAMES); they live in
// another dialog than IDC_SCORE_EDIT, so sharing 1011 is harmless.
#define IDC_NAME_1 1011
#define IDC_NAME_2 1012
#define IDC_NAME_3 1013
#define IDC_NAME_4 1014

// Controls of the About dialog (IDD_ABOUT and IDD_ABOUT_WIDE)
#define IDC_ABOUT_ICON 201
#define IDC_ABOUT_VERSION 202
#define IDC_ABOUT_LINE2 203
#define IDC_ABOUT_LINE3 204

// Labels that the code never addresses
#define IDC_STATIC (-1)

// Commands
#define IDM_TOOLS_OUT_IN 32775
#define IDM_TOOLS_NAMES 32777
#define IDM_FILE_SAVE_AS 32780
#define IDM_FILE_EXIT 32781
#define IDM_FILE_NEW 32783
#define IDM_QUIT 40000  // Ctrl+Q: closes, as Exit does
#define IDM_TOOLS_ABOUT 40002
