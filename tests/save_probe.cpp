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
// Either may follow --wait-for-tracer READY: then the probe, once it is
// ready to begin the part under test, makes the file READY and waits for
// SIGUSR1 before it goes on, so that a tracer attached in that wait counts
// the calls of the part from its first one; everything the process did
// before (the loader's start, and under the sanitizers their runtime's,
// which reads /proc and varies from run to run) is out of the count.
//
// --no-new-files makes every temporary file fail to be made with EACCES,
// as in a folder that takes no new file, so that FILE is written in place
// even for root, who may add files to any folder.
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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

const char* readyFile = nullptr;  // --wait-for-tracer's file, or null

// Marks where the part under test begins, after the wait for the tracer
// when there is one.
void BeginPart() {
  if (readyFile != nullptr) {
    const int ready = open(readyFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (ready < 0) {
      std::perror("save_probe: cannot make the ready file");
      _exit(3);
    }
    close(ready);
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGUSR1);
    while (sigwaitinfo(&wanted, nullptr) != SIGUSR1) {
    }
  }
  access(kPartBegins, F_OK);
}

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
  BeginPart();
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
  if (argc >= 3 && std::strcmp(argv[1], "--wait-for-tracer") == 0) {
    readyFile = argv[2];
    argc -= 2;
    argv += 2;
    // SIGUSR1 waits for sigwaitinfo, and any process of this user may
    // trace the probe, a sibling of its tracer.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  }
  if (argc == 2 && std::strcmp(argv[1], "--recover") == 0) {
    BeginPart();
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
