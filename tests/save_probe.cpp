// The save kill test's probe: saves a round to the file named on its
// command line exactly as Save As does (CreateFileW, WriteFile of each
// piece of the score file, CloseHandle), after the start's recovery, as the
// program's entry runs it. Before and after the save (or the recovery alone)
// it looks for a file of a name nobody has, so that a trace of its calls
// shows where the part under test begins and ends.
//
//   save_probe [--no-new-files] FILE   the save (exit 0 once it went)
//   save_probe --recover               only the start's recovery
//
// --no-new-files makes every temporary file fail to be made with EACCES,
// as in a folder that takes no new file, so that FILE is written in place
// even for root, who may add files to any folder.
#include <windows.h>

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/scorecard.h"
#include "export/score_file.h"
#include "kernel/codepage.h"
#include "kernel/files.h"
#include "kernel/interrupted_saves.h"

namespace {

constexpr char kPartBegins[] = "/save-probe: the part under test begins";
constexpr char kPartEnds[] = "/save-probe: the part under test ends";

// The round the probe saves: four names, one of them Japanese, and scores
// on every hole.
void FillRound(Scorecard& card) {
  const char16_t* names[] = {u"Aoi", u"健太", u"Mika", u"Ren"};
  for (int32_t player = 1; player <= Scorecard::kPlayerCount; ++player) {
    card.SetPlayerName(player, names[player - 1]);
    for (int32_t hole = 1; hole <= Scorecard::kHoleCount; ++hole)
      card.SetScore(player, hole, 3 + (player + hole) % 4);
  }
  card.RecalculateTotals();
}

BOOL WritePiece(void* context, const char* bytes, DWORD count) {
  DWORD written = 0;
  return WriteFile(static_cast<HANDLE>(context), bytes, count, &written, NULL) && written == count;
}

int Save(const std::string& path) {
  Scorecard card;
  FillRound(card);
  const std::u16string name = kernel::ConvertFromUtf8(path);
  access(kPartBegins, F_OK);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "save_probe: cannot create %s: error %lu\n", path.c_str(),
                 (unsigned long)GetLastError());
    return 1;
  }
  const BOOL wrote = WriteScoreFilePieces(card, WritePiece, file);
  const BOOL closed = CloseHandle(file);
  access(kPartEnds, F_OK);
  if (!wrote || !closed) {
    std::fprintf(stderr, "save_probe: cannot save %s: error %lu\n", path.c_str(),
                 (unsigned long)GetLastError());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--recover") == 0) {
    access(kPartBegins, F_OK);
    kernel::RecoverInterruptedSaves(stderr);
    access(kPartEnds, F_OK);
    return 0;
  }
  const bool noNewFiles = argc == 3 && std::strcmp(argv[1], "--no-new-files") == 0;
  if (argc != 2 && !noNewFiles) {
    std::fprintf(stderr, "usage: save_probe [--no-new-files] FILE | save_probe --recover\n");
    return 2;
  }
  kernel::RecoverInterruptedSaves(stderr);
  if (noNewFiles) kernel::FailTemporaryFilesWith(EACCES);
  return Save(argv[argc - 1]);
}
