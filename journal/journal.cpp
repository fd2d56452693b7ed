// The journal of the unsaved round, on the platform's file calls: the
// program's state folder (SHGetSpecialFolderPath with CSIDL_APPDATA), its
// lock (HoldProcessLockW), the journal written whole in place of the old
// one (the new bytes in a new file beside it, .journal.update, made with
// CREATE_NEW, one WriteFile, FlushFileBuffers, CloseHandle, then moved
// over the journal by MoveFileExW with MOVEFILE_WRITE_THROUGH, which
// flushes the folder, so that a failure or a kill at any step leaves the
// previous journal as it was, in the eight system calls that takes), read
// back as a regular file only (OPEN_EXISTING, links not followed), removed
// with DeleteFileW and moved aside with MoveFileExW. The bytes are
// journal_record.h's. The folder is the user's alone and this copy holds
// its lock, so the update's fixed name is nobody else's; the start's
// clearing of the folder removes one that a kill left, and a write that
// finds one removes it first.
#include "journal/journal.h"

#include <windows.h>
#include <aygshell.h>
#include <tarnel_ext.h>

#include <cstring>

#include "journal/journal_record.h"
#include "state/program_state.h"

namespace {

const WCHAR kJournalName[] = TEXT("/journal");
const WCHAR kUpdateName[] = TEXT("/.journal.update");  // the next journal, until it is moved over the journal
const WCHAR kLockName[] = TEXT("/lock");
const int kMaxAsideNumber = 999;    // journal.damaged.1 to journal.damaged.999
const int kAsideSuffixLength = 12;  // ".damaged.999"
const int kReasonLength = 256;      // units of the system's text of a reason
const int kLineLength = 1024;       // units; wsprintfW writes no more

// Whether this copy keeps the round in the state folder.
enum JournalOwnership {
  kNotYetOwned,     // the folder or its lock could not be had yet: the next change tries again
  kOwned,           // this copy holds the lock: it reads and writes the journal
  kOwnedByAnother,  // another running copy holds it: this one keeps nothing
  kNotKept,         // a journal that could not be read stands in the way and cannot be moved
};

JournalOwnership g_ownership = kNotYetOwned;  // for the whole run, from its start
WCHAR g_szFolder[MAX_PATH];                   // the state folder, once had
WCHAR g_szJournal[MAX_PATH];                  // the journal's path in it
WCHAR g_szUpdate[MAX_PATH];                   // the next journal's path in it
BOOL g_failureTold = FALSE;                   // a failure to keep the round was said already
BOOL g_journalOnDisk = FALSE;                 // a journal of this run (written or restored) may be there
BYTE g_journalBytes[kJournalMaxBytes];        // what the journal on disk holds
DWORD g_journalSize = 0;                      // its size; 0 when what it holds is not known

// One line on standard error (the platform puts "tarnel: " before it).
void SayLine(LPCWSTR pszLine) { OutputDebugStringW(pszLine); }

// The system's words for an error, or its number.
void FormatReason(DWORD dwError, LPWSTR pszReason) {
  if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, dwError, 0, pszReason,
                     kReasonLength, NULL) == 0) {
    wsprintfW(pszReason, TEXT("error %u"), dwError);
  }
}

// The first failure to keep the round is said; the program goes on
// without a journal, and later ones are not said again.
void TellFailureOnce(LPCWSTR pszWhere, DWORD dwError) {
  if (g_failureTold) return;
  g_failureTold = TRUE;
  WCHAR szReason[kReasonLength];
  FormatReason(dwError, szReason);
  WCHAR szLine[kLineLength];
  wsprintfW(szLine, TEXT("the unsaved round cannot be kept in %s: %s"), pszWhere, szReason);
  SayLine(szLine);
}

// Takes the state folder and its lock, once. A copy in another session
// that holds the lock keeps the round for good; this copy then keeps
// nothing, and says so once. Answers whether this copy may read and
// write the journal.
BOOL TakeOwnership() {
  if (g_ownership != kNotYetOwned) return g_ownership == kOwned;
  WCHAR szFolder[MAX_PATH];
  if (!SHGetSpecialFolderPath(NULL, szFolder, CSIDL_APPDATA, TRUE)) {
    TellFailureOnce(TEXT("the state folder"), GetLastError());
    return FALSE;
  }
  const int folderLength = lstrlenW(szFolder);
  // Room for the longest name set aside (longer than the update's), and
  // its terminator.
  if (folderLength + lstrlenW(kJournalName) + kAsideSuffixLength >= MAX_PATH) {
    TellFailureOnce(szFolder, ERROR_INVALID_NAME);
    return FALSE;
  }
  WCHAR szLock[MAX_PATH];
  wsprintfW(szLock, TEXT("%s%s"), szFolder, kLockName);
  if (!HoldProcessLockW(szLock)) {
    const DWORD dwError = GetLastError();
    if (dwError != ERROR_LOCK_VIOLATION) {
      TellFailureOnce(szFolder, dwError);
      return FALSE;
    }
    g_ownership = kOwnedByAnother;
    WCHAR szLine[kLineLength];
    wsprintfW(szLine, TEXT("another running copy keeps its unsaved round in %s; this copy keeps none"),
              szFolder);
    SayLine(szLine);
    return FALSE;
  }
  memcpy(g_szFolder, szFolder, sizeof(szFolder));
  wsprintfW(g_szJournal, TEXT("%s%s"), g_szFolder, kJournalName);
  wsprintfW(g_szUpdate, TEXT("%s%s"), g_szFolder, kUpdateName);
  g_ownership = kOwned;
  return TRUE;
}

// The round's state as the journal holds it.
void TakeRoundState(JournalState* pState) {
  ZeroMemory(pState, sizeof(*pState));
  for (int player = 1; player <= Scorecard::kPlayerCount; ++player) {
    for (int hole = 1; hole <= Scorecard::kHoleCount; ++hole)
      pState->scores[player - 1][hole - 1] = g_pScorecard->GetScore(player, hole);
    const char16_t* pszName = g_pScorecard->GetPlayerName(player);
    for (int i = 0; i < kJournalNameUnits && pszName[i] != 0; ++i) pState->names[player - 1][i] = pszName[i];
  }
  pState->frontNine = g_frontNine ? 1 : 0;
  pState->cursorCell = g_cursorCell;
}

// The round of a journal, still unsaved, on its half with its cursor.
void PutRoundState(const JournalState& state) {
  for (int player = 1; player <= Scorecard::kPlayerCount; ++player) {
    for (int hole = 1; hole <= Scorecard::kHoleCount; ++hole)
      g_pScorecard->SetScore(player, hole, state.scores[player - 1][hole - 1]);
    g_pScorecard->SetPlayerName(player, state.names[player - 1]);
  }
  g_pScorecard->SetModified(1);
  g_frontNine = state.frontNine;
  g_cursorCell = state.cursorCell;
}

// Why a journal is not read, in words to follow its name.
LPCWSTR DescribeDefect(JournalDefect defect) {
  switch (defect) {
    case JournalDefect::kTruncated: return TEXT("is cut short");
    case JournalDefect::kBadMagic: return TEXT("is not a journal of this program");
    case JournalDefect::kOtherVersion: return TEXT("is of a version this program does not read");
    case JournalDefect::kBadLength: return TEXT("has a length that does not match its contents");
    case JournalDefect::kChecksum: return TEXT("does not match its checksum");
    case JournalDefect::kOutOfRange: return TEXT("holds a value out of range");
    case JournalDefect::kTooLarge: return TEXT("is larger than any journal can be");
    case JournalDefect::kNone: break;
  }
  return TEXT("cannot be read");
}

void DescribeOpenFailure(DWORD dwError, LPWSTR pszWhy) {
  if (dwError == ERROR_CANT_ACCESS_FILE) {
    wsprintfW(pszWhy, TEXT("is a link"));
  } else if (dwError == ERROR_ACCESS_DENIED) {
    wsprintfW(pszWhy, TEXT("is not a regular file the program may read"));
  } else {
    WCHAR szReason[kReasonLength];
    FormatReason(dwError, szReason);
    wsprintfW(pszWhy, TEXT("cannot be read: %s"), szReason);
  }
}

// A journal that does not read whole goes aside, under the first free name
// of journal.damaged.1, .2, ... beside it, as it is (a link as a link): it
// is never read again and never overwritten. When it cannot go, it stays,
// and this run keeps no round over it.
void SetJournalAside(LPCWSTR pszWhy) {
  WCHAR szAside[MAX_PATH];
  WCHAR szLine[kLineLength];
  DWORD dwError = ERROR_ALREADY_EXISTS;
  for (int number = 1; number <= kMaxAsideNumber && dwError == ERROR_ALREADY_EXISTS; ++number) {
    wsprintfW(szAside, TEXT("%s.damaged.%d"), g_szJournal, number);
    if (MoveFileExW(g_szJournal, szAside, MOVEFILE_WRITE_THROUGH)) {
      wsprintfW(szLine, TEXT("the journal %s %s; it was moved to %s, and the card starts empty"), g_szJournal,
                pszWhy, szAside);
      SayLine(szLine);
      return;
    }
    dwError = GetLastError();
  }
  WCHAR szReason[kReasonLength];
  FormatReason(dwError, szReason);
  wsprintfW(szLine, TEXT("the journal %s %s and cannot be moved aside (%s); the unsaved round is not kept"),
            g_szJournal, pszWhy, szReason);
  SayLine(szLine);
  g_ownership = kNotKept;
}

// Reads the whole journal, at most one byte more than the largest, into
// `bytes`; answers FALSE with the last error when a read fails.
BOOL ReadJournalBytes(HANDLE hFile, BYTE* bytes, DWORD room, DWORD* pSize) {
  DWORD total = 0;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(hFile, bytes + total, room - total, &read, NULL)) return FALSE;
    if (read == 0 || total + read == room) {
      *pSize = total + read;
      return TRUE;
    }
    total += read;
  }
}

// Makes the update afresh, removing one that a failed write could not; the
// last error says why not.
HANDLE CreateUpdate() {
  HANDLE hFile = CreateFileW(g_szUpdate, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && DeleteFileW(g_szUpdate))
    hFile = CreateFileW(g_szUpdate, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
  return hFile;
}

// Writes `bytes` to the update, puts them on the disk and moves the update
// over the journal; answers why not. After any failure the update is
// removed, and the journal holds what it held unless the move itself went.
DWORD WriteUpdate(const BYTE* bytes, DWORD size) {
  HANDLE hFile = CreateUpdate();
  if (hFile == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  DWORD dwError = ERROR_SUCCESS;
  if (!WriteFile(hFile, bytes, size, &written, NULL) || !FlushFileBuffers(hFile)) dwError = GetLastError();
  if (!CloseHandle(hFile) && dwError == ERROR_SUCCESS) dwError = GetLastError();
  if (dwError == ERROR_SUCCESS &&
      !MoveFileExW(g_szUpdate, g_szJournal, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    dwError = GetLastError();
  if (dwError != ERROR_SUCCESS) DeleteFileW(g_szUpdate);
  return dwError;
}

// Writes the journal of the round as it is now, unless it holds that
// already.
void WriteJournal() {
  if (!TakeOwnership()) return;
  JournalState state;
  TakeRoundState(&state);
  BYTE bytes[kJournalMaxBytes];
  const DWORD size = (DWORD)EncodeJournal(state, bytes);
  if (g_journalOnDisk && g_journalSize == size && memcmp(g_journalBytes, bytes, size) == 0) return;

  const DWORD dwError = WriteUpdate(bytes, size);
  if (dwError != ERROR_SUCCESS) {
    // What the journal on disk holds now is not known (the move may have
    // gone before its folder's flush failed): the next change writes it
    // whatever it holds, and a clean end removes whatever is there.
    g_journalSize = 0;
    g_journalOnDisk = TRUE;
    TellFailureOnce(g_szFolder, dwError);
    return;
  }
  memcpy(g_journalBytes, bytes, size);
  g_journalSize = size;
  g_journalOnDisk = TRUE;
}

}  // namespace

void RestoreJournal() {
  // A start begins the run's journal afresh: the folder and its lock are
  // looked for again (a process holds a lock it took until it ends).
  g_ownership = kNotYetOwned;
  g_failureTold = FALSE;
  g_journalOnDisk = FALSE;
  g_journalSize = 0;
  if (!TakeOwnership()) return;

  HANDLE hFile = CreateFileW(g_szJournal, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  WCHAR szWhy[kLineLength / 2];
  if (hFile == INVALID_HANDLE_VALUE) {
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND) return;  // nothing was kept
    DescribeOpenFailure(dwError, szWhy);
    SetJournalAside(szWhy);
    return;
  }
  // One byte more than the largest journal is read, so that a larger file
  // is told from a whole one whatever its size said.
  BYTE bytes[kJournalMaxBytes + 1];
  DWORD size = 0;
  DWORD sizeHigh = 0;
  const DWORD sizeLow = GetFileSize(hFile, &sizeHigh);
  BOOL read = FALSE;
  DWORD dwError = ERROR_SUCCESS;
  if (sizeLow == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    dwError = GetLastError();
  } else if (sizeHigh == 0 && sizeLow <= kJournalMaxBytes) {
    read = ReadJournalBytes(hFile, bytes, sizeof(bytes), &size);
    if (!read) dwError = GetLastError();
  }
  CloseHandle(hFile);
  if (dwError != ERROR_SUCCESS) {
    DescribeOpenFailure(dwError, szWhy);
    SetJournalAside(szWhy);
    return;
  }
  JournalState state;
  const JournalDefect defect = read ? DecodeJournal(bytes, size, &state) : JournalDefect::kTooLarge;
  if (defect != JournalDefect::kNone) {
    SetJournalAside(DescribeDefect(defect));
    return;
  }
  PutRoundState(state);
  memcpy(g_journalBytes, bytes, size);
  g_journalSize = size;
  g_journalOnDisk = TRUE;
  WCHAR szLine[kLineLength];
  wsprintfW(szLine, TEXT("the unsaved round was brought back from %s"), g_szJournal);
  SayLine(szLine);
}

void UpdateJournal() {
  if (g_pScorecard == NULL) return;
  if (g_pScorecard->IsModified())
    WriteJournal();
  else
    RemoveJournal();
}

void RemoveJournal() {
  if (!g_journalOnDisk || g_ownership != kOwned) return;
  if (!DeleteFileW(g_szJournal) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    TellFailureOnce(g_szFolder, GetLastError());
    return;
  }
  g_journalOnDisk = FALSE;
  g_journalSize = 0;
}
