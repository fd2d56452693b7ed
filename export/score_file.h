// The score file's content: the four player names, the 18 hole lines and
// the OUT, IN and TOTAL lines of a Scorecard, as comma-separated text in the
// ANSI code page with CR LF line ends.
#pragma once

#include <windows.h>

#include <string>

#include "core/scorecard.h"

// Receives one converted piece of the file after another: a name, a
// separator, a line end or a whole number line. An empty name comes as a
// piece of 0 bytes.
typedef void (*ScoreFileWriteProc)(void* context, const char* bytes, DWORD count);

// Hands the file's pieces, in file order, to `write`. A piece whose
// conversion fails is left out; a name's separator still follows it.
void WriteScoreFilePieces(const Scorecard& card, ScoreFileWriteProc write, void* context);

// The whole file's bytes.
std::string FormatScoreFile(const Scorecard& card);
