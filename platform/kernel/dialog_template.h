// The walk over a dialog template in the platform's standard layout: a
// DLGTEMPLATE header and its DLGITEMTEMPLATE items, little-endian, texts in
// UTF-16. It serves the dialog manager, which builds dialogs from
// templates, and is no part of the surface the program includes.
//
// Menu, class, title and typeface are arrays of 16-bit words whose first
// word decides their form: 0x0000 empty (one word), 0xFFFF an ordinal (the
// next word holds it), anything else a zero-terminated string. The header's
// fixed part is 18 bytes, followed by the menu, class and title arrays and,
// only with DS_SETFONT, a point size and the typeface array. Each item
// begins at the next multiple of 4 counted from the template's start, with
// 18 fixed bytes, its class and title arrays and a creation-data size word
// N: the item ends N bytes after the start of that word (N counts the word
// itself), or right after the word when N is 0.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class DlgArrayForm { Empty, Ordinal, String };

struct DlgTemplateArray {
  DlgArrayForm form = DlgArrayForm::Empty;
  WORD ordinal = 0;     // the number, in the ordinal form
  std::u16string text;  // the characters without the terminator, in the string form
  size_t offset = 0;    // where the array begins, counted from the template's start
  size_t size = 0;      // its bytes, the terminator included
};

struct DlgTemplateHeader {
  DWORD style = 0;
  DWORD exStyle = 0;
  WORD itemCount = 0;
  SHORT x = 0;
  SHORT y = 0;
  SHORT cx = 0;
  SHORT cy = 0;
  DlgTemplateArray menu;
  DlgTemplateArray windowClass;
  DlgTemplateArray title;
  bool hasFont = false;  // DS_SETFONT: the point size and typeface below are there
  WORD pointSize = 0;
  DlgTemplateArray typeface;
  size_t end = 0;  // where the header ends, before any padding
};

struct DlgTemplateItem {
  size_t offset = 0;  // where the item's fixed part begins, counted from the template's start
  DWORD style = 0;
  DWORD exStyle = 0;
  SHORT x = 0;
  SHORT y = 0;
  SHORT cx = 0;
  SHORT cy = 0;
  WORD id = 0;
  DlgTemplateArray windowClass;  // starts at offset + 18
  DlgTemplateArray title;
  size_t creationDataSizeOffset = 0;   // where the creation-data size word lies
  std::span<const BYTE> creationData;  // the data after that word, in the template's bytes
  size_t end = 0;                      // where the item ends, before any padding
};

struct DlgTemplate {
  DlgTemplateHeader header;
  std::vector<DlgTemplateItem> items;  // in template order
};

enum class DlgTemplateError {
  None,
  Truncated,    // the bytes end before the header, an item or an array does
  Malformed,    // a creation-data size of 1, which would end inside its own word
  Unsupported,  // the extended layout (first DWORD 0xFFFF0001)
};

// Walks the `size` bytes of a template at `bytes`, reading nothing past
// them. Answers the header and the items, or nothing, with the reason in
// *error when error is given.
std::optional<DlgTemplate> WalkDialogTemplate(const void* bytes, size_t size,
                                              DlgTemplateError* error = nullptr);
