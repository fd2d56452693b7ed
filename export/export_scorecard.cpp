// Save As: asks for a file name with the Save dialog, then writes the
// round to that file and marks the round saved. The round counts as saved
// only when the file was created, every piece of it was written and it was
// closed, which is when the platform puts the new file in place of an old
// one; after any failure the old file stays as it was, the round stays
// unsaved, so that leaving still asks, and a message box names the file
// and says why it was not saved.
#include <commdlg.h>

#include "export/export.h"
#include "export/score_file.h"
#include "state/program_state.h"

namespace {

const WCHAR kDefaultFileName[] = TEXT("Untitled.txt");
const WCHAR kDefaultExtension[] = TEXT(".txt");
const WCHAR kSaveFailedCaption[] = TEXT("保存できません");
const int kReasonLength = 256;    // units of the system's text of a reason
const int kMessageLength = 1024;  // units; wsprintfW writes no more

// The causes the program words itself; the text of any other comes from
// the system.
struct SaveFailureReason {
  DWORD dwError;
  LPCWSTR pszReason;
};

const SaveFailureReason kSaveFailureReasons[] = {
    {ERROR_ACCESS_DENIED, TEXT("書き込みの権限がありません。")},
    {ERROR_DISK_FULL, TEXT("ディスクの空きがありません。")},
    {ERROR_HANDLE_DISK_FULL, TEXT("ディスクの空きがありません。")},
    {ERROR_FILE_TOO_LARGE, TEXT("ファイルが大きすぎます。")},
    {ERROR_PATH_NOT_FOUND, TEXT("フォルダーがありません。")},
    {ERROR_FILE_NOT_FOUND, TEXT("フォルダーがありません。")},
    {ERROR_WRITE_PROTECT, TEXT("読み取り専用のファイルシステムです。")},
    {ERROR_INVALID_NAME, TEXT("この名前のファイルは作れません。")},
    {ERROR_NOT_ENOUGH_MEMORY, TEXT("メモリーが足りません。")},
    {ERROR_OUTOFMEMORY, TEXT("メモリーが足りません。")},
    {ERROR_NO_UNICODE_TRANSLATION, TEXT("シフト JIS への変換ができません。")},
};

// Writes one piece of the file; a short write counts as a failure.
BOOL WritePieceToFile(void* context, const char* bytes, DWORD count) {
  DWORD written = 0;
  if (!WriteFile(static_cast<HANDLE>(context), bytes, count, &written, NULL)) return FALSE;
  if (written == count) return TRUE;
  SetLastError(ERROR_WRITE_FAULT);
  return FALSE;
}

// "<name> を保存できませんでした。" and, on a line of its own, the cause.
void ShowSaveFailure(HWND hWndOwner, LPCWSTR pszFileName, DWORD dwError) {
  LPCWSTR pszReason = NULL;
  for (int i = 0; i < (int)(sizeof(kSaveFailureReasons) / sizeof(kSaveFailureReasons[0])); ++i) {
    if (kSaveFailureReasons[i].dwError == dwError) pszReason = kSaveFailureReasons[i].pszReason;
  }
  WCHAR szReason[kReasonLength];
  if (pszReason == NULL) {
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, dwError, 0, szReason,
                       kReasonLength, NULL) == 0) {
      wsprintfW(szReason, TEXT("エラー %u が起きました。"), dwError);
    }
    pszReason = szReason;
  }
  WCHAR szText[kMessageLength];
  wsprintfW(szText, TEXT("%s を保存できませんでした。\n%s"), pszFileName, pszReason);
  MessageBoxW(hWndOwner, szText, kSaveFailedCaption, MB_OK);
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
  if (hFile == INVALID_HANDLE_VALUE) {
    ShowSaveFailure(hWndOwner, szFile + ofn.nFileOffset, GetLastError());
    return;
  }
  DWORD dwError = ERROR_SUCCESS;
  SetLastError(ERROR_SUCCESS);
  if (!WriteScoreFilePieces(*g_pScorecard, WritePieceToFile, hFile)) {
    // A failure without a cause is a failure all the same.
    dwError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_GEN_FAILURE;
    // What went is not the round: the new bytes go when the file closes,
    // and the old file stays.
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(hFile, FileDispositionInfo, &disposition, sizeof(disposition));
  }
  if (!CloseHandle(hFile) && dwError == ERROR_SUCCESS) dwError = GetLastError();
  if (dwError != ERROR_SUCCESS) {
    ShowSaveFailure(hWndOwner, szFile + ofn.nFileOffset, dwError);
    return;
  }
  g_pScorecard->SetModified(0);
}
