// Idle: the real program on the runner's display, started and left until
// it is quiet, then watched for five seconds doing nothing: the CPU time
// it took (utime and stime of /proc/PID/stat) and how often its threads
// woke (their voluntary and involuntary context switches, from
// /proc/PID/task/*/status), with the main window shown and then with the
// keypad open (Enter sent with XTEST). The floor is the bare SDL program
// waiting in SDL_WaitEvent after its frame, watched the same way.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "bench/figures.h"
#include "tests/support/child_process.h"
#include "tests/support/process_watch.h"
#include "tests/support/x11_display.h"

extern char** environ;

namespace bench {

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::X11Client;
using testing_support::XWindowId;

const auto kWatched = 5s;
const auto kQuiet = 1s;     // no wakeup for this long: the start's last events are handled
const auto kSettle = 5s;    // the longest wait for the quiet: a program that keeps waking is watched then
const auto kTimeout = 20s;  // for a window or a picture
const int kCursorX = 71;    // inside the cursor cell, on the screen at scale 1
const int kCursorY = 26 + 41;
const uint32_t kHighlight = 0xFF8080;

using testing_support::CpuTicks;
using testing_support::PollUntil;

// The context switches of all the process's threads so far: a thread that
// wakes, for a timer, a poll's timeout or an event, adds one when it sleeps
// again or is put off the processor. -1 when they cannot be read.
long Wakeups(pid_t pid) { return testing_support::ContextSwitches(pid, testing_support::Switches::All); }

// Waits until the process's threads have not woken for kQuiet, or for
// kSettle when they keep waking: then the watch shows how often.
void Settle(pid_t pid) {
  testing_support::WaitUntilQuiet(pid, testing_support::Switches::All, kQuiet, kSettle);
}

struct Idle {
  double cpuMilliseconds = 0;
  long wakeups = 0;
};

// What the process did over kWatched of doing nothing.
std::optional<Idle> Watch(ChildProcess& process, std::string* error) {
  long ticks = CpuTicks(process.pid()), wakeups = Wakeups(process.pid());
  std::this_thread::sleep_for(kWatched);
  long ticksAfter = CpuTicks(process.pid()), wakeupsAfter = Wakeups(process.pid());
  if (ticks < 0 || wakeups < 0 || ticksAfter < 0 || wakeupsAfter < 0 || !process.Running()) {
    *error = "the program ended while it was watched: " + process.Stderr();
    return std::nullopt;
  }
  return Idle{static_cast<double>(ticksAfter - ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)),
              wakeupsAfter - wakeups};
}

std::unique_ptr<ChildProcess> Start(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::map<std::string, std::string>& overrides, std::string* error) {
  testing_support::SpawnOptions options;
  options.arguments = arguments;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (!overrides.contains(text.substr(0, text.find('=')))) options.environment.push_back(text);
  }
  for (const auto& [name, value] : overrides)
    if (!value.empty()) options.environment.push_back(name + "=" + value);
  return ChildProcess::Spawn(program, options, error);
}

// The first viewable window of `windowClass`; 0 when none came in time.
XWindowId WaitForWindow(X11Client& x, ChildProcess& process, const std::string& windowClass) {
  XWindowId found = 0;
  PollUntil(
      [&] {
        for (XWindowId window : x.FindWindowsByClass(windowClass))
          if (auto geometry = x.Geometry(window); geometry && geometry->viewable) found = window;
        return found || !process.Running();
      },
      kTimeout);
  return found;
}

// The window's picture once it shows the grid with the cursor cell.
std::optional<testing_support::Image> WaitForGrid(X11Client& x, XWindowId window) {
  std::optional<testing_support::Image> picture;
  bool shown = PollUntil(
      [&] {
        picture = x.Capture(window);
        return picture && picture->width > kCursorX && picture->height > kCursorY &&
               picture->At(kCursorX, kCursorY) == kHighlight;
      },
      kTimeout);
  return shown ? picture : std::nullopt;
}

// Whether the window's picture came to differ from `before` in time.
bool WaitForChange(X11Client& x, XWindowId window, const testing_support::Image& before) {
  return PollUntil(
      [&] {
        std::optional<testing_support::Image> now = x.Capture(window);
        return now && now->pixels != before.pixels;
      },
      kTimeout);
}

void AddRows(Table& table, const std::string& where, const Idle& tarnel, const Idle& floor) {
  table.Add({Format("idle CPU time, %s (5 s)", where.c_str()), Format("%.0f ms", tarnel.cpuMilliseconds),
             Format("%.0f ms", floor.cpuMilliseconds),
             Format("%+.0f ms", tarnel.cpuMilliseconds - floor.cpuMilliseconds), "<= floor",
             Verdict(tarnel.cpuMilliseconds <= floor.cpuMilliseconds)});
  table.Add({Format("idle wakeups, %s (5 s)", where.c_str()), Format("%ld", tarnel.wakeups),
             Format("%ld", floor.wakeups), Format("%+ld", tarnel.wakeups - floor.wakeups), "0, or <= floor",
             Verdict(tarnel.wakeups == 0 || tarnel.wakeups <= floor.wakeups)});
}

// The floor's idle, then Tarnel's with the main window and with the keypad.
bool WatchAll(const Bench& bench, Idle* floor, Idle* shown, Idle* keypad, std::string* error) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    *error = "there is no DISPLAY";
    return false;
  }
  std::unique_ptr<X11Client> x = X11Client::Connect(display, error);
  if (!x) return false;

  std::map<std::string, std::string> session = KeptHome(bench, "idle-home");
  // A session bus that is not there: SDL's input-method support then finds
  // none at once instead of starting one.
  session["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + session["XDG_RUNTIME_DIR"] + "/no-bus";
  session["TARNEL_SCALE"] = "1";
  session["TARNEL_QUIT_AFTER_FRAMES"] = "";
  session["TARNEL_ORIENTATION"] = "";
  session["TARNEL_DOCUMENTS"] = "";
  session["WAYLAND_DISPLAY"] = "";

  std::unique_ptr<ChildProcess> bare = Start(bench.BenchFile("bare_sdl"), {"wait"}, session, error);
  if (!bare) return false;
  if (!WaitForWindow(*x, *bare, "bare_sdl")) {
    *error = "bare_sdl showed no window: " + bare->Stderr();
    return false;
  }
  Settle(bare->pid());
  std::optional<Idle> bareIdle = Watch(*bare, error);
  if (!bareIdle) return false;
  *floor = *bareIdle;
  bare.reset();

  std::unique_ptr<ChildProcess> tarnel = Start(bench.buildDir + "/app/tarnel", {}, session, error);
  if (!tarnel) return false;
  XWindowId window = WaitForWindow(*x, *tarnel, "QUENDA");
  std::optional<testing_support::Image> grid = window ? WaitForGrid(*x, window) : std::nullopt;
  bool shows = grid.has_value();
  if (!shows) {
    *error = "Tarnel showed no grid: " + tarnel->Stderr();
    return false;
  }
  Settle(tarnel->pid());
  std::optional<Idle> idle = Watch(*tarnel, error);
  if (!idle) return false;
  *shown = *idle;

  bool changed = x->PressKey(window, "Return") && WaitForChange(*x, window, *grid);
  if (!changed) {
    *error = "Enter did not change the picture: " + tarnel->Stderr();
    return false;
  }
  Settle(tarnel->pid());
  idle = Watch(*tarnel, error);
  if (!idle) return false;
  *keypad = *idle;
  return true;
}

}  // namespace

bool MeasureIdle(const Bench& bench, Table& table) {
  Idle floor, shown, keypad;
  std::string error;
  if (!IsExecutable(bench.BenchFile("bare_sdl")) || !IsExecutable(bench.buildDir + "/app/tarnel")) {
    error = "bare_sdl or tarnel is missing";
  } else if (WatchAll(bench, &floor, &shown, &keypad, &error)) {
    AddRows(table, "main window", shown, floor);
    AddRows(table, "keypad open", keypad, floor);
    return true;
  }
  for (const char* where : {"main window", "keypad open"}) {
    table.NotMeasured(Format("idle CPU time, %s", where), error);
    table.NotMeasured(Format("idle wakeups, %s", where), error);
  }
  return false;
}

}  // namespace bench
