// Identifiers of the platform tests' resource script.
#pragma once

#define IDS_TEST_TITLE 1
#define IDI_TEST_ICON 101
#define IDR_TEST_ACCELERATORS 2
#define IDR_TEST_POPUPS 102
#define IDR_TEST_PLAIN 130
#define IDD_TEST_FORM 200
#define IDD_TEST_UNKNOWN 201

// The parentheses keep the minus sign with the 1 wherever the macro expands. Stored in a
// template's 16-bit control id, the value reads back as 0xFFFF.
#define IDC_STATIC (-1)
#define IDC_TEST_BUTTON_A 300
#define IDC_TEST_EDIT 301
#define IDC_TEST_BUTTON_B 302
#define IDC_TEST_BUTTON_X 303
#define IDC_TEST_NUMBER 304
#define IDC_TEST_ICON 305

#define IDM_TEST_ACCELERATED 40002
#define IDM_TEST_ONE 501
#define IDM_TEST_TWO 502
#define IDM_TEST_THREE 503
#define IDM_TEST_FOUR 504
