// The score file's 22 lines, built piece by piece the way the file is
// written: each name and each number line converted on its own into a heap
// buffer of its own, handed on, and released at once.
#include "export/score_file.h"

namespace {

const int kLineBufferLength = 256;  // units; the longest number line has 49
const int kQuotedNameLength =
    2 * (Scorecard::kNameLength - 1) + 3;  // every unit doubled, two quotes, terminator

// Converts `text` to the ANSI code page and hands on its bytes without the
// terminating zero. The first call asks for the size, the second converts
// into a buffer of exactly that size. A text that cannot be converted, a
// buffer the heap cannot supply, or a failed write fails the piece, with
// the cause as the last error. A character the code page lacks converts
// (to "?"), so a conversion fails only without a converter, and then every
// piece would: the file would be nothing but its separators.
BOOL WriteConvertedPiece(LPCWSTR text, ScoreFileWriteProc write, void* context) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
  if (size == 0) {
    return FALSE;
  }
  char* buffer = (char*)LocalAlloc(LMEM_FIXED, size);
  if (buffer == NULL) {
    return FALSE;
  }
  BOOL written = FALSE;
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, size, NULL, NULL) == size) {
    written = write(context, buffer, (DWORD)(size - 1));
  }
  LocalFree(buffer);
  return written;
}

// A comma, a double quote, CR or LF inside a name would split the first line
// into more fields than there are players. Such a name goes in double quotes
// with each inner double quote doubled; every other name is written as it is.
bool NameNeedsQuotes(LPCWSTR name) {
  for (LPCWSTR unit = name; *unit != 0; ++unit) {
    if (*unit == u',' || *unit == u'"' || *unit == u'\r' || *unit == u'\n') {
      return true;
    }
  }
  return false;
}

BOOL WriteName(LPCWSTR name, ScoreFileWriteProc write, void* context) {
  if (!NameNeedsQuotes(name)) {
    return WriteConvertedPiece(name, write, context);
  }
  WCHAR quoted[kQuotedNameLength];
  int length = 0;
  quoted[length++] = u'"';
  for (LPCWSTR unit = name; *unit != 0; ++unit) {
    if (*unit == u'"') {
      quoted[length++] = u'"';
    }
    quoted[length++] = *unit;
  }
  quoted[length++] = u'"';
  quoted[length] = 0;
  return WriteConvertedPiece(quoted, write, context);
}

BOOL WriteNumberLine(const int32_t values[Scorecard::kPlayerCount], ScoreFileWriteProc write, void* context) {
  WCHAR line[kLineBufferLength];
  wsprintfW(line, u"%d,%d,%d,%d\r\n", values[0], values[1], values[2], values[3]);
  return WriteConvertedPiece(line, write, context);
}

BOOL AppendPiece(void* context, const char* bytes, DWORD count) {
  ((std::string*)context)->append(bytes, count);
  return TRUE;
}

}  // namespace

BOOL WriteScoreFilePieces(const Scorecard& card, ScoreFileWriteProc write, void* context) {
  // Line 1: the four names with a single-byte comma between them.
  for (int32_t player = 1; player <= Scorecard::kPlayerCount; ++player) {
    if (!WriteName(card.GetPlayerName(player), write, context)) {
      return FALSE;
    }
    if (player < Scorecard::kPlayerCount && !write(context, ",", 1)) {
      return FALSE;
    }
  }
  if (!write(context, "\r\n", 2)) {
    return FALSE;
  }

  // Lines 2 to 19: the hole scores of players 1 to 4.
  int32_t values[Scorecard::kPlayerCount];
  for (int32_t hole = 1; hole <= Scorecard::kHoleCount; ++hole) {
    for (int32_t player = 1; player <= Scorecard::kPlayerCount; ++player) {
      values[player - 1] = card.GetScore(player, hole);
    }
    if (!WriteNumberLine(values, write, context)) {
      return FALSE;
    }
  }

  // Lines 20 to 22: OUT, IN and TOTAL.
  for (int32_t player = 1; player <= Scorecard::kPlayerCount; ++player) {
    values[player - 1] = card.GetOutTotal(player);
  }
  if (!WriteNumberLine(values, write, context)) {
    return FALSE;
  }
  for (int32_t player = 1; player <= Scorecard::kPlayerCount; ++player) {
    values[player - 1] = card.GetInTotal(player);
  }
  if (!WriteNumberLine(values, write, context)) {
    return FALSE;
  }
  for (int32_t player = 1; player <= Scorecard::kPlayerCount; ++player) {
    values[player - 1] = card.GetTotal(player);
  }
  return WriteNumberLine(values, write, context);
}

std::string FormatScoreFile(const Scorecard& card) {
  std::string bytes;
  WriteScoreFilePieces(card, AppendPiece, &bytes);
  return bytes;
}
