// The cost of the keypad: the real main window on the headless screen, the
// keypad opened with Enter on the cursor's cell and confirmed with the OK
// soft key (F1), as the user does it. The first opening warms the glyph
// cache for the dialog and the grid; every later one is measured.
//
//   keypad_bench open N      N openings, counting from the Enter key to the
//                            keypad's first presented frame
//   keypad_bench close N     N closings, counting from the OK key to the
//                            presented frame of the repainted grid
//   keypad_bench memory N    N openings and closings in all, without counting
//
// Run `open` and `close` under `valgrind --tool=callgrind --collect-atstart=no`:
// collection is on only inside the chosen span, so the total over the run
// divided by N is the mean of one span. Each span begins when the program
// waits just before the key arrives and ends when it next waits, which is
// right after it presented the frame. `memory` prints the resident memory
// and the counts of live windows, GDI objects and device contexts after
// the first opening and after the N-th, and means something only outside
// valgrind.
//
// Status 0 when every span ran as described, 1 when the window could not
// be made or some span did not open the keypad, close it or present.
#include <windows.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "app/main_window.h"
#include "bench/headless_bench.h"
#include "gdi/device_context.h"
#include "gdi/objects.h"
#include "tests/support/headless_platform.h"
#include "user/dialog_manager.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace {

const long kMaxCycles = 100000;

enum class Span { Open, Close };
enum class Mode { Open, Close, Memory };

// What the spans saw: the first one that went wrong, and the presents
// inside the measured ones.
struct Record {
  bool measuring = false;  // the warm-up cycle measures nothing
  Span measured = Span::Open;
  int presentsAtBegin = 0;
  long spans = 0;
  long presents = 0;
  std::string error;
};

Record g_record;

bool KeypadIsUp() {
  user::ModalLoop* top = user::TopModal();
  user::Window* window = top ? top->window() : nullptr;
  return window && window->windowClass->name == user::kDialogClass && user::IsShown(window);
}

void Fail(const char* what) {
  if (g_record.error.empty()) g_record.error = what;
}

void BeginSpan(testing_support::HeadlessPlatform& platform, Span span) {
  g_record.presentsAtBegin = platform.screen().PresentCount();
  if (g_record.measuring && span == g_record.measured) bench::CollectInstructions(true);
}

void EndSpan(testing_support::HeadlessPlatform& platform, Span span) {
  bench::CollectInstructions(false);
  int presents = platform.screen().PresentCount() - g_record.presentsAtBegin;
  if (presents == 0) Fail(span == Span::Open ? "Enter presented nothing" : "OK presented nothing");
  if (span == Span::Open && !KeypadIsUp()) Fail("Enter did not open the keypad");
  if (span == Span::Close) {
    user::Window* main = user::MainWindow();
    if (user::TopModal()) Fail("OK did not close the keypad");
    if (!main || !main->update.Empty()) Fail("the grid was not repainted after OK");
  }
  if (g_record.measuring && span == g_record.measured) {
    ++g_record.spans;
    g_record.presents += presents;
  }
}

void PushKeyEvent(testing_support::HeadlessPlatform& platform, host::EventType type, uint32_t virtualKey) {
  host::Event event{type};
  event.virtualKey = virtualKey;
  platform.screen().Push(event);
}

// One opening and closing. Each span's end is scripted right after its key
// goes down: the screen runs it at the program's next wait, which follows
// the present at once. The Enter key's span ends inside the keypad's loop,
// in the dispatch of that key; the OK key's back in the main loop.
void OpenAndClose(testing_support::HeadlessPlatform& platform) {
  host::HeadlessScreen& screen = platform.screen();
  screen.PushAction([&platform] { BeginSpan(platform, Span::Open); });
  PushKeyEvent(platform, host::EventType::KeyDown, VK_RETURN);
  screen.PushAction([&platform] { EndSpan(platform, Span::Open); });
  PushKeyEvent(platform, host::EventType::KeyUp, VK_RETURN);
  screen.PushAction([&platform] { BeginSpan(platform, Span::Close); });
  PushKeyEvent(platform, host::EventType::KeyDown, VK_F1);
  screen.PushAction([&platform] { EndSpan(platform, Span::Close); });
  PushKeyEvent(platform, host::EventType::KeyUp, VK_F1);
  platform.PumpUntilIdle();
}

// The resident set in KiB, from the second field of /proc/self/statm.
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Snapshot {
  long residentKiB = 0;
  size_t windows = 0;
  int gdiObjects = 0;
  int deviceContexts = 0;
};

Snapshot Take() {
  malloc_trim(0);  // what the allocator keeps but no longer uses is not the dialog's
  Snapshot s;
  s.residentKiB = ResidentKiB();
  s.windows = user::AllWindows().size();
  s.gdiObjects = gdi::LiveObjectCount();
  s.deviceContexts = gdi::LiveDeviceContextCount();
  return s;
}

bool ReadMode(const char* text, Mode* mode) {
  const std::pair<const char*, Mode> modes[] = {
      {"open", Mode::Open}, {"close", Mode::Close}, {"memory", Mode::Memory}};
  for (const auto& [name, value] : modes) {
    if (std::strcmp(text, name) != 0) continue;
    *mode = value;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Mode mode = Mode::Open;
  long cycles = 0;
  if (argc != 3 || !ReadMode(argv[1], &mode) || !bench::ReadCount(argv[2], kMaxCycles, &cycles)) {
    std::fprintf(stderr, "usage: keypad_bench open|close|memory N, N from 1 to %ld\n", kMaxCycles);
    return 1;
  }
  if (!bench::CanCountInstructions() && mode != Mode::Memory) {
    std::fprintf(stderr, "keypad_bench: built without valgrind/callgrind.h, so it cannot count\n");
    return 1;
  }

  testing_support::UseProgramResources();
  testing_support::HeadlessPlatform platform;
  if (!bench::ShowMainWindow(platform, "keypad_bench")) return 1;

  Snapshot before = Take();
  OpenAndClose(platform);  // the warm-up: the glyphs of the keypad and the grid are cached from here on
  Snapshot first = Take();
  g_record.measuring = mode != Mode::Memory;
  g_record.measured = mode == Mode::Close ? Span::Close : Span::Open;
  long measured = mode == Mode::Memory ? cycles - 1 : cycles;

  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < measured && g_record.error.empty(); ++i) OpenAndClose(platform);
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  if (!g_record.error.empty()) {
    std::fprintf(stderr, "keypad_bench: %s\n", g_record.error.c_str());
    return 1;
  }

  if (mode == Mode::Memory) {
    Snapshot last = Take();
    std::printf("keypad_bench: resident_kib %ld %ld %ld\n", before.residentKiB, first.residentKiB,
                last.residentKiB);
    std::printf("keypad_bench: windows %zu %zu %zu\n", before.windows, first.windows, last.windows);
    std::printf("keypad_bench: gdi_objects %d %d %d\n", before.gdiObjects, first.gdiObjects, last.gdiObjects);
    std::printf("keypad_bench: device_contexts %d %d %d\n", before.deviceContexts, first.deviceContexts,
                last.deviceContexts);
    if (measured > 0)
      std::printf("keypad_bench: %ld openings and closings after the first, %.1f us each\n", measured,
                  spent.count() / static_cast<double>(measured));
    return 0;
  }
  std::printf("keypad_bench: %ld %s spans, %ld presents in them\n", g_record.spans,
              mode == Mode::Open ? "open" : "close", g_record.presents);
  return 0;
}
