// The score file's content: the four player names, the 18 hole lines and
// the OUT, IN and TOTAL lines of a Scorecard, as comma-separated text in the
// ANSI code page with CR LF line ends.
#pragma once

#include <windows.h>

#include <string>

#include "core/scorecard.h"

// Receives one converted piece of the file after another: a name, a
// separator, a line end or a whole number line. An empty name comes as a
// piece of 0 bytes. Answers FALSE when the piece could not be written.
typedef BOOL (*ScoreFileWriteProc)(void* context, const char* bytes, DWORD count);

// Hands the file's pieces, in file order, to `write`. Answers FALSE, with
// the cause as the last error, and hands on nothing more, as soon as a
// piece could not be converted or written or the heap could not supply a
// piece's buffer: the file is then not the round's.
BOOL WriteScoreFilePieces(const Scorecard& card, ScoreFileWriteProc write, void* context);

// The whole file's bytes (as far as the heap allowed).
std::string FormatScoreFile(const Scorecard& card);
