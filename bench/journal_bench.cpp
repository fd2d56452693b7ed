// The cost of the journal of the unsaved round: the real main window on the
// headless screen, with the journal kept in the state folder or, for the
// floor, with the state folder's lock held by the bench itself, as another
// running copy would hold it: the program then says so once and keeps no
// journal, without trying again at each change.
//
//   journal_bench store journal|off N   N stored scores, counting from the
//                                       keypad's OK key to the presented
//                                       frame of the repainted grid
//   journal_bench start journal|empty   the start: the main window made,
//                                       the round brought back from a
//                                       journal of a full card (journal)
//                                       or an empty state folder (empty),
//                                       and its first frame presented
//
// Each store puts another score into the cursor's cell, so that every one
// rewrites the journal. The first store warms the glyph cache of the
// keypad and the grid; every later one is measured.
//
// Run under `valgrind --tool=callgrind --collect-atstart=no`: collection is
// on only inside the measured spans, so the total over the run divided by
// N is one span's instructions. Under strace, the calls between the two
// looks for "/journal_bench: the measured stores begin" and "... end"
// are those of the N measured stores. Prints
// `journal_bench: journal BYTES` for the journal left in the state folder,
// or `journal_bench: no journal`.
//
// Status 0 when every span ran as described, 1 otherwise.
#include <windows.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "bench/full_journal.h"
#include "bench/headless_bench.h"
#include "tests/support/headless_platform.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace {

const long kMaxStores = 10000;

std::string g_error;  // the first thing that went wrong

void Fail(const std::string& what) {
  if (g_error.empty()) g_error = what;
}

void PushKeyEvent(testing_support::HeadlessPlatform& platform, host::EventType type, uint32_t virtualKey) {
  host::Event event{type};
  event.virtualKey = virtualKey;
  platform.screen().Push(event);
}

// One score stored in the cursor's cell: Enter, the digit, then OK, whose
// span is counted when `measure`; it ends at the program's next wait,
// which follows the repainted grid's present at once.
void StoreScore(testing_support::HeadlessPlatform& platform, char digit, bool measure) {
  host::HeadlessScreen& screen = platform.screen();
  platform.PushKey(VK_RETURN);
  platform.PushKey(static_cast<uint32_t>(digit));
  int presentsBefore = 0;
  screen.PushAction([&platform, &presentsBefore, measure] {
    if (!user::TopModal()) Fail("Enter did not open the keypad");
    presentsBefore = platform.screen().PresentCount();
    if (measure) bench::CollectInstructions(true);
  });
  PushKeyEvent(platform, host::EventType::KeyDown, VK_F1);
  screen.PushAction([&platform, &presentsBefore] {
    bench::CollectInstructions(false);
    user::Window* main = user::MainWindow();
    if (user::TopModal()) Fail("OK did not close the keypad");
    if (!main || !main->update.Empty()) Fail("the grid was not repainted after OK");
    if (platform.screen().PresentCount() == presentsBefore) Fail("OK presented nothing");
  });
  PushKeyEvent(platform, host::EventType::KeyUp, VK_F1);
  platform.PumpUntilIdle();
}

std::string StateHome() {
  const char* home = std::getenv("XDG_STATE_HOME");
  return home ? home : "";
}

std::string JournalPath() { return StateHome() + "/tarnel/journal"; }

// The floor: the state folder's lock, held by the bench on an open file of
// its own (flock locks belong to the open file, so the program's own open
// of it cannot take it either), for the whole run.
bool HoldTheLock() {
  const std::string folder = StateHome() + "/tarnel";
  mkdir(StateHome().c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  const int lock = open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0;
}

void PrintJournal() {
  struct stat info;
  if (stat(JournalPath().c_str(), &info) == 0)
    std::printf("journal_bench: journal %lld\n", static_cast<long long>(info.st_size));
  else
    std::printf("journal_bench: no journal\n");
}

}  // namespace

int main(int argc, char** argv) {
  const bool store = argc >= 3 && std::strcmp(argv[1], "store") == 0;
  const bool start = argc == 3 && std::strcmp(argv[1], "start") == 0;
  const bool journal = argc >= 3 && std::strcmp(argv[2], "journal") == 0;
  long stores = 0;
  if ((!store && !start) || (!journal && std::strcmp(argv[2], store ? "off" : "empty") != 0) ||
      (store && (argc != 4 || !bench::ReadCount(argv[3], kMaxStores, &stores)))) {
    std::fprintf(stderr,
                 "usage: journal_bench store journal|off N (N from 1 to %ld), or start journal|empty\n",
                 kMaxStores);
    return 1;
  }

  testing_support::UseProgramResources();
  testing_support::HeadlessPlatform platform;
  if (start && journal && !bench::PlantFullJournal(StateHome())) {
    std::fprintf(stderr, "journal_bench: cannot write the journal to bring back\n");
    return 1;
  }
  if (store && !journal && !HoldTheLock()) {
    std::fprintf(stderr, "journal_bench: cannot hold the state folder's lock\n");
    return 1;
  }

  if (start) {
    bench::CollectInstructions(true);
    user::Window* shown = bench::ShowMainWindow(platform, "journal_bench");
    bench::CollectInstructions(false);
    if (!shown) return 1;
  } else {
    if (!bench::ShowMainWindow(platform, "journal_bench")) return 1;
    // The digits 1 to 9 in turn: each store changes the score. The
    // measured stores are marked for a trace by a look for a file nobody
    // has, before and after them.
    for (long i = 0; i <= stores && g_error.empty(); ++i) {
      if (i == 1) access("/journal_bench: the measured stores begin", F_OK);
      StoreScore(platform, static_cast<char>('1' + i % 9), i > 0);
    }
    access("/journal_bench: the measured stores end", F_OK);
  }
  if (!g_error.empty()) {
    std::fprintf(stderr, "journal_bench: %s\n", g_error.c_str());
    return 1;
  }
  PrintJournal();
  return 0;
}
