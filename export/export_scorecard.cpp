// Save As: asks for a file name with the Save dialog, then writes the
// round to that file and marks the round saved. The round counts as saved
// only when the file was created, every piece of it was written and it was
// closed, which is when the platform puts the new file in place of an old
// one; after any failure the old file stays as it was and the round stays
// unsaved, so that leaving still asks.
#include <commdlg.h>

#include "export/export.h"
#include "export/score_file.h"
#include "state/program_state.h"

namespace {

const WCHAR kDefaultFileName[] = TEXT("Untitled.txt");
const WCHAR kDefaultExtension[] = TEXT(".txt");

// Writes one piece of the file; a short write counts as a failure.
BOOL WritePieceToFile(void* context, const char* bytes, DWORD count) {
  DWORD written = 0;
  return WriteFile(static_cast<HANDLE>(context), bytes, count, &written, NULL) && written == count;
}

}  // namespace

void ExportScorecard(HWND hWndOwner) {
  WCHAR szFile[MAX_PATH];
  ZeroMemory(szFile, sizeof(szFile));
  memcpy(szFile, kDefaultFileName, sizeof(kDefaultFileName));

  OPENFILENAME ofn;
  ZeroMemory(&ofn, sizeof(ofn));
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = hWndOwner;
  ofn.hInstance = g_hInst;
  ofn.lpstrFile = szFile;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrDefExt = kDefaultExtension;
  if (!GetSaveFileNameW(&ofn)) return;

  HANDLE hFile = CreateFileW(szFile, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return;
  BOOL written = WriteScoreFilePieces(*g_pScorecard, WritePieceToFile, hFile);
  BOOL closed = CloseHandle(hFile);
  if (written && closed) g_pScorecard->SetModified(0);
}
