// The run: sections in order.
//   The run's state and its failure      Fail, the crash handlers
//   Starting the program                 the platform on a headless screen, as a new process would
//   What is looked at                    counts, labels, the saved files, the taps on cells,
//                                        the journal
//   The driver                           Step: check, then send the next host event
//   RunStream                            the starts, the references, the figures
#include "tests/monkey/monkey_run.h"

#include <windows.h>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "export/score_file.h"
#include "gdi/device_context.h"
#include "gdi/objects.h"
#include "host/headless/headless_screen.h"
#include "journal/journal_record.h"
#include "kernel/codepage.h"
#include "resources/resource.h"
#include "shell/save_dialog.h"
#include "shell/shell.h"
#include "shell/shell_windows.h"
#include "state/program_state.h"
#include "tests/monkey/event_stream.h"
#include "tests/support/fresh_paint.h"
#include "tests/support/program_resources.h"
#include "tests/support/program_state_reset.h"
#include "tests/support/screen_layout.h"
#include "user/controls.h"
#include "user/dialog_manager.h"
#include "user/input.h"
#include "user/message_box.h"
#include "user/message_queue.h"
#include "user/modal_loop.h"
#include "user/painting.h"
#include "user/startup.h"
#include "user/window.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define MONKEY_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MONKEY_SANITIZED 1
#endif
#ifdef MONKEY_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace monkey {

namespace {

namespace fs = std::filesystem;

// ---- The run's state and its failure ----------------------------------------

constexpr char16_t kSaveTitle[] = u"名前を付けて保存";
constexpr int kPortraitWidth = 240;
constexpr int kPortraitHeight = 320;
// The main window's client area begins below the title bar in both
// orientations, and the grid keeps to its client pixels.
using testing_support::kClientTop;
// The label cells of hole rows 0 to 7 (row 8 is under the soft-key bar in
// landscape): the column x 10 to 70, from the top of row 0 to the bottom of
// row 7, on the screen.
constexpr int kLabelsLeft = 10;
constexpr int kLabelsRight = 71;
constexpr int kLabelsTop = kClientTop + 40;
constexpr int kLabelsBottom = kClientTop + 40 + 7 * 18 + 19;
// The score cells' hit area in client pixels, as the grid draws them.
constexpr int kCellsLeft = 70;
constexpr int kCellsTop = 40;
constexpr int kCellWidth = 40;
constexpr int kCellHeight = 18;
constexpr int kFinishWaitLimit = 100;

struct Counts {
  size_t windows = 0;
  size_t windowRecords = 0;  // destroyed windows whose records are not yet freed included
  int gdiObjects = 0;
  int deviceContexts = 0;
  bool operator==(const Counts&) const = default;
};

struct FileStamp {
  bool exists = false;
  ino_t inode = 0;
  int64_t modified = 0;  // nanoseconds
  off_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

// What the next host event may do to a file: set while the Save dialog is
// open, before each event.
struct SaveWatch {
  bool active = false;
  std::string path;
  FileStamp before;
  std::string expected;  // the score file's bytes for the round as it was
  bool modifiedBefore = false;
};

// One host event of an action, with the time the stylus is held before it.
struct Part {
  host::Event event;
  uint32_t holdBefore = 0;
};

struct Opened {
  long keypads = 0, names = 0, abouts = 0, saveDialogs = 0, messageBoxes = 0, popups = 0;
};

struct Run {
  RunOptions options;
  std::unique_ptr<EventStream> stream;
  std::unique_ptr<host::HeadlessScreen> screen;
  std::u16string documents;
  long sent = 0;  // actions begun
  std::deque<Part> parts;
  std::vector<uint32_t> frontLabels;
  std::vector<uint32_t> backLabels;
  bool haveResting = false;
  Counts resting;
  long restingKiB = 0;
  long warmKiB = 0;      // at rest once a tenth of the actions are sent, when the caches
  long warmAtEvent = 0;  // have taken what the stream brings (every glyph typed, say)
  std::chrono::steady_clock::time_point began;
  bool finishing = false;
  int finishWaits = 0;
  std::optional<int> expectedCell;  // the cell a pen-down with nothing open lands on
  SaveWatch save;
  HWND lastTopModal = nullptr;
  int labelsCheckedAt = -1;  // the present count when the labels were last found right
  int labelsFrontNine = -1;
  std::vector<uint32_t> frameBefore;  // the frames of the last look at a fresh paint
  std::vector<uint32_t> frameAfter;
  Opened opened;
  long starts = 0;
  long saves = 0;
  long firstActionOfStart = 0;  // the number of the first action sent to the program as it is now
  long firstTapsOnCells = 0;    // pen-downs on a cell as that first action, checked to land
};

Run* g_run = nullptr;         // the run in progress
int g_failureFd = -1;         // the failure file, open from the start for the crash handlers
volatile long g_atEvent = 0;  // the action being sent, for the crash handlers

void WriteFailureNumber(long number) {
  if (g_failureFd < 0) return;
  char digits[24];
  int n = 0;
  char reversed[24];
  if (number == 0) reversed[n++] = '0';
  for (long v = number; v > 0; v /= 10) reversed[n++] = static_cast<char>('0' + v % 10);
  for (int i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
  digits[n++] = '\n';
  ssize_t ignored = pwrite(g_failureFd, digits, static_cast<size_t>(n), 0);
  (void)ignored;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "monkey: FAILED seed %llu, event %ld: %s\n",
               static_cast<unsigned long long>(g_run->options.seed), g_run->sent, what.c_str());
  std::fflush(stderr);
  WriteFailureNumber(g_run->sent);
  std::_Exit(1);
}

// A crash names the action it happened in; then the signal does what it
// would have done.
void OnCrash(int signal) {
  const char text[] = "monkey: crashed in event ";
  ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
  char digits[24];
  int n = 0;
  for (long v = g_atEvent; v > 0 || n == 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  for (int i = n - 1; i >= 0; --i) ignored = write(STDERR_FILENO, &digits[i], 1);
  ignored = write(STDERR_FILENO, "\n", 1);
  (void)ignored;
  WriteFailureNumber(g_atEvent);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

#ifdef MONKEY_SANITIZED
void OnSanitizerDeath() { WriteFailureNumber(g_atEvent); }
#endif

void InstallCrashHandlers() {
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::signal(s, OnCrash);
#ifdef MONKEY_SANITIZED
  __sanitizer_set_death_callback(&OnSanitizerDeath);
#endif
}

std::string Utf8(std::u16string_view text) { return kernel::ConvertToUtf8(text); }

// ---- Starting the program ------------------------------------------------------

// The platform on a new headless screen in portrait, as a new process of
// the program would have it, and the program's globals as it starts with.
void StartPlatform(Run& run) {
  host::RegisterScreen("headless", &host::CreateHeadlessScreen);
  run.screen.reset(static_cast<host::HeadlessScreen*>(host::CreateScreen("headless").release()));
  host::Settings hostSettings;
  run.screen->Open(kPortraitWidth, kPortraitHeight, hostSettings, nullptr);
  user::Settings settings;
  settings.width = kPortraitWidth;
  settings.height = kPortraitHeight;
  shell::StartPlatform(run.screen.get(), settings);
  testing_support::ResetProgramState();
}

void StopPlatform(Run& run) {
  shell::StopPlatform();
  run.screen.reset();
}

// ---- What is looked at ----------------------------------------------------------

Counts TakeCounts() {
  Counts c;
  c.windows = user::AllWindows().size();
  c.windowRecords = user::WindowRecordCount();
  c.gdiObjects = gdi::LiveObjectCount();
  c.deviceContexts = gdi::LiveDeviceContextCount();
  return c;
}

std::string Describe(const Counts& c) {
  return std::to_string(c.windows) + " windows (" + std::to_string(c.windowRecords) + " records), " +
         std::to_string(c.gdiObjects) + " GDI objects, " + std::to_string(c.deviceContexts) +
         " device contexts";
}

// VmRSS of /proc/self/status, in KiB, after the allocator gave back what it
// keeps unused.
long ResidentKiB() {
  malloc_trim(0);
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// The label cells of the hole rows as presented.
std::vector<uint32_t> PresentedLabels(const host::HeadlessScreen& screen) {
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(kLabelsRight - kLabelsLeft) * (kLabelsBottom - kLabelsTop));
  for (int y = kLabelsTop; y < kLabelsBottom; ++y) {
    std::span<const uint32_t> row = screen.PresentedRow(kLabelsLeft, y, kLabelsRight - kLabelsLeft);
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  return pixels;
}

int32_t WrappingSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void CheckTotals() {
  const Scorecard& card = *g_pScorecard;
  for (int player = 1; player <= Scorecard::kPlayerCount; ++player) {
    int32_t out = 0, in = 0;
    for (int hole = 1; hole <= 9; ++hole) out = WrappingSum(out, card.GetScore(player, hole));
    for (int hole = 10; hole <= 18; ++hole) in = WrappingSum(in, card.GetScore(player, hole));
    const int32_t total = WrappingSum(out, in);
    if (card.GetOutTotal(player) != out || card.GetInTotal(player) != in || card.GetTotal(player) != total)
      Fail("player " + std::to_string(player) + "'s totals are OUT " +
           std::to_string(card.GetOutTotal(player)) + ", IN " + std::to_string(card.GetInTotal(player)) +
           ", TOTAL " + std::to_string(card.GetTotal(player)) + " where the scores make " +
           std::to_string(out) + ", " + std::to_string(in) + ", " + std::to_string(total));
  }
}

void CheckCursor() {
  if (g_cursorCell < 0 || g_cursorCell >= 36) Fail("the cursor is at cell " + std::to_string(g_cursorCell));
  if (g_pressedCell < -1 || g_pressedCell >= 36) Fail("the pressed cell is " + std::to_string(g_pressedCell));
}

FileStamp Stamp(const std::string& path) {
  FileStamp s;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.inode = st.st_ino;
  s.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.size = st.st_size;
  return s;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

user::Window* OpenSaveDialog() {
  for (user::ModalLoop* loop : user::ModalStack()) {
    user::Window* w = loop->window();
    if (w && w->windowClass->name == user::kDialogClass && w->title == kSaveTitle) return w;
  }
  return nullptr;
}

user::Window* FirstChildOfClass(const user::Window* parent, std::u16string_view className) {
  for (user::Window* child : parent->children)
    if (child->windowClass->name == className) return child;
  return nullptr;
}

// Before an event, while the Save dialog is open: the file its name stands
// for, as it is, and the bytes the round would make.
void WatchSave(Run& run) {
  run.save = SaveWatch{};
  user::Window* dialog = OpenSaveDialog();
  if (!dialog || !g_pScorecard) return;
  user::Window* field = FirstChildOfClass(dialog, user::kEditClass);
  if (!field) return;
  shell::SavePath chosen;
  if (shell::ResolveSaveName(field->title, run.documents, u".txt", &chosen) != shell::SaveNameVerdict::Ok)
    return;
  run.save.active = true;
  run.save.path = Utf8(chosen.path);
  run.save.before = Stamp(run.save.path);
  run.save.expected = FormatScoreFile(*g_pScorecard);
  run.save.modifiedBefore = g_pScorecard->IsModified() != 0;
}

// After the event: a file that changed holds the round's bytes, and a
// round that went from unsaved to saved was written.
void CheckSave(Run& run) {
  if (!run.save.active) return;
  SaveWatch watch = std::move(run.save);
  run.save = SaveWatch{};
  FileStamp now = Stamp(watch.path);
  if (now != watch.before) {
    ++run.saves;
    std::string bytes = ReadWholeFile(watch.path);
    if (bytes != watch.expected)
      Fail("the saved file " + watch.path + " holds " + std::to_string(bytes.size()) +
           " bytes other than the round's score file of " + std::to_string(watch.expected.size()));
    if (g_pScorecard && g_pScorecard->IsModified())
      Fail("the round was saved to " + watch.path + " and still counts as unsaved");
    return;
  }
  if (watch.modifiedBefore && g_pScorecard && !g_pScorecard->IsModified())
    Fail("the round counts as saved but " + watch.path + " was not written");
}

// Before a pen-down: where it lands when nothing is open and the main
// window is under it.
void ExpectCell(Run& run, int x, int y) {
  run.expectedCell.reset();
  user::Window* main = user::MainWindow();
  if (!main || !g_pScorecard || !user::ModalStack().empty() || user::WindowAtPoint(x, y) != main ||
      !main->enabled)
    return;
  int cx = x - main->rect.left - kCellsLeft;
  int cy = y - main->rect.top - kCellsTop;
  if (cx < 0 || cy < 0 || cx >= 4 * kCellWidth || cy >= 9 * kCellHeight) return;
  run.expectedCell = cx / kCellWidth + cy / kCellHeight * 4;
  if (run.sent == run.firstActionOfStart) ++run.firstTapsOnCells;
}

void CheckTap(Run& run) {
  if (!run.expectedCell) return;
  int expected = *run.expectedCell;
  run.expectedCell.reset();
  if (g_pScorecard && g_cursorCell != expected)
    Fail("a pen-down on cell " + std::to_string(expected) + " with nothing open left the cursor at " +
         std::to_string(g_cursorCell));
}

void CountOpened(Run& run) {
  user::Window* top = user::TopModalWindow();
  HWND handle = top ? top->handle : nullptr;
  if (handle == run.lastTopModal) return;
  run.lastTopModal = handle;
  if (!top) return;
  const std::u16string& name = top->windowClass->name;
  if (name == shell::kPopupMenuClass)
    ++run.opened.popups;
  else if (name == user::kMessageBoxClass)
    ++run.opened.messageBoxes;
  else if (top->title == kSaveTitle)
    ++run.opened.saveDialogs;
  else if (user::DialogItem(top, IDC_KEY_1))
    ++run.opened.keypads;
  else if (user::DialogItem(top, IDC_ABOUT_ICON))
    ++run.opened.abouts;
  else if (user::DialogItem(top, IDC_NAME_1))
    ++run.opened.names;
}

// The journal is there exactly while the round is modified, and holds the
// round as it is: its scores, its names, the half and the cursor.
void CheckJournal(const Run& run) {
  const std::string path = run.options.folder + "/state/tarnel/journal";
  struct stat st;
  const bool exists = lstat(path.c_str(), &st) == 0;
  const bool modified = g_pScorecard->IsModified() != 0;
  if (exists != modified)
    Fail(modified ? "the round is modified and there is no journal"
                  : "the round is saved and the journal is there");
  if (!exists) return;
  const std::string bytes = ReadWholeFile(path);
  JournalState state;
  const JournalDefect defect =
      DecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &state);
  if (defect != JournalDefect::kNone)
    Fail("the journal does not read (defect " + std::to_string(static_cast<int>(defect)) + ")");
  for (int player = 1; player <= Scorecard::kPlayerCount; ++player) {
    for (int hole = 1; hole <= Scorecard::kHoleCount; ++hole)
      if (state.scores[player - 1][hole - 1] != g_pScorecard->GetScore(player, hole))
        Fail("the journal holds " + std::to_string(state.scores[player - 1][hole - 1]) + " for player " +
             std::to_string(player) + " on hole " + std::to_string(hole) + " where the round has " +
             std::to_string(g_pScorecard->GetScore(player, hole)));
    if (std::u16string_view(state.names[player - 1]) !=
        std::u16string_view(g_pScorecard->GetPlayerName(player)))
      Fail("the journal holds the name \"" + Utf8(state.names[player - 1]) + "\" for player " +
           std::to_string(player) + " where the round has \"" + Utf8(g_pScorecard->GetPlayerName(player)) +
           "\"");
  }
  if (state.frontNine != (g_frontNine ? 1 : 0)) Fail("the journal holds the other half");
  if (state.cursorCell != g_cursorCell)
    Fail("the journal holds the cursor on cell " + std::to_string(state.cursorCell) + " where it is on " +
         std::to_string(g_cursorCell));
}

// The picture is what the windows draw (fresh_paint.h), looked at after
// each whole action (a repaint costs about an action's work), also when
// it presented nothing: a change that asked for no repaint is a fault too.
void CheckFreshPaint(Run& run) {
  if (!run.parts.empty()) return;
  const std::optional<testing_support::PaintDifference> difference =
      testing_support::DifferenceFromFreshPaint(*run.screen, &run.frameBefore, &run.frameAfter);
  if (!difference) return;
  std::ostringstream where;
  testing_support::PrintTo(*difference, &where);
  const user::Window* under = user::WindowAtPoint(difference->x, difference->y);
  Fail("the screen differs from a fresh paint of every window in " + where.str() + ", in " +
       (under ? Utf8(under->windowClass->name) + " \"" + Utf8(under->title) + "\""
              : std::string("no window")));
}

// Everything that must hold whenever the program waits for input.
void Check(Run& run) {
  CheckSave(run);
  if (!g_pScorecard) return;  // between the main window's end and WinMain's
  CheckTotals();
  CheckCursor();
  CheckTap(run);
  CheckJournal(run);
  CountOpened(run);
  CheckFreshPaint(run);
  user::Window* main = user::MainWindow();
  if (!main || !user::ModalStack().empty()) return;
  Counts counts = TakeCounts();
  if (!run.haveResting) {
    run.haveResting = true;
    run.resting = counts;
    run.restingKiB = ResidentKiB();
    run.began = std::chrono::steady_clock::now();
  } else if (counts != run.resting) {
    Fail("with nothing open there are " + Describe(counts) + " where the first idle start had " +
         Describe(run.resting));
  } else if (!run.warmAtEvent && run.sent >= std::max(1L, run.options.events / 10) && run.parts.empty()) {
    run.warmAtEvent = run.sent;
    run.warmKiB = ResidentKiB();
  }
  if (!main->update.Empty()) Fail("the main window waits for input with part of it unpainted");
  // The picture is looked at again only when something was presented or
  // the half changed since it was last found right.
  const int presents = run.screen->PresentCount();
  if (presents == run.labelsCheckedAt && g_frontNine == run.labelsFrontNine) return;
  run.labelsCheckedAt = presents;
  run.labelsFrontNine = g_frontNine;
  const std::vector<uint32_t> labels = PresentedLabels(*run.screen);
  const std::vector<uint32_t>& wanted = g_frontNine ? run.frontLabels : run.backLabels;
  if (labels != wanted)
    Fail(std::string("the hole labels shown are not those of the ") + (g_frontNine ? "front" : "back") +
         " nine" +
         (labels == (g_frontNine ? run.backLabels : run.frontLabels) ? " (they are the other half's)" : ""));
}

// ---- The driver -----------------------------------------------------------------

host::Event KeyEvent(host::EventType type, uint32_t virtualKey, bool control, bool shift) {
  host::Event e{type};
  e.virtualKey = virtualKey;
  e.control = control;
  e.shift = shift;
  return e;
}

host::Event PointerEvent(host::EventType type, int x, int y) {
  host::Event e{type};
  e.x = x;
  e.y = y;
  return e;
}

// An action's host events, with its points scaled from the stream's
// portrait screen to the screen as it is now.
void Expand(Run& run, const Action& a) {
  const int width = run.screen->Width();
  const int height = run.screen->Height();
  auto sx = [&](int x) { return x * width / kStreamWidth; };
  auto sy = [&](int y) { return y * height / kStreamHeight; };
  auto add = [&](const host::Event& e, uint32_t hold = 0) { run.parts.push_back({e, hold}); };
  switch (a.kind) {
    case Kind::Key:
      // The modifiers are keys of their own, held around the key.
      if (a.control) add(KeyEvent(host::EventType::KeyDown, VK_CONTROL, true, a.shift));
      if (a.shift) add(KeyEvent(host::EventType::KeyDown, VK_SHIFT, a.control, true));
      add(KeyEvent(host::EventType::KeyDown, a.virtualKey, a.control, a.shift));
      add(KeyEvent(host::EventType::KeyUp, a.virtualKey, a.control, a.shift));
      if (a.shift) add(KeyEvent(host::EventType::KeyUp, VK_SHIFT, a.control, false));
      if (a.control) add(KeyEvent(host::EventType::KeyUp, VK_CONTROL, false, false));
      break;
    case Kind::Text:
      for (char16_t unit : a.text) {
        host::Event e{host::EventType::Text};
        e.unit = unit;
        add(e);
      }
      break;
    case Kind::Composition: {
      host::Event e{host::EventType::Composition};
      e.text = a.text;
      e.cursor = a.cursor;
      e.length = a.length;
      add(e);
      break;
    }
    case Kind::Tap:
      add(PointerEvent(host::EventType::PointerDown, sx(a.x), sy(a.y)));
      add(PointerEvent(host::EventType::PointerUp, sx(a.x), sy(a.y)));
      break;
    case Kind::LongPress:
      add(PointerEvent(host::EventType::PointerDown, sx(a.x), sy(a.y)));
      add(PointerEvent(host::EventType::PointerUp, sx(a.x), sy(a.y)), a.holdMs);
      break;
    case Kind::Drag:
      add(PointerEvent(host::EventType::PointerDown, sx(a.x), sy(a.y)));
      for (int i = 1; i <= a.moves; ++i)
        add(PointerEvent(host::EventType::PointerMove, sx(a.x + (a.x2 - a.x) * i / a.moves),
                         sy(a.y + (a.y2 - a.y) * i / a.moves)),
            16);
      add(PointerEvent(host::EventType::PointerUp, sx(a.x2), sy(a.y2)), 16);
      break;
    case Kind::Close: add(host::Event{host::EventType::Close}); break;
    case Kind::Expose: add(host::Event{host::EventType::Expose}); break;
  }
}

std::string DescribeScaled(const Run& run, const Action& a) {
  std::string line = Describe(a);
  const int width = run.screen->Width();
  const int height = run.screen->Height();
  bool pointer = a.kind == Kind::Tap || a.kind == Kind::LongPress || a.kind == Kind::Drag;
  if (pointer && (width != kStreamWidth || height != kStreamHeight)) {
    char at[64];
    std::snprintf(at, sizeof at, " (at (%d,%d) of the turned screen)", a.x * width / kStreamWidth,
                  a.y * height / kStreamHeight);
    line += at;
  }
  return line;
}

void Step();

// The host hands over typed text and compositions only while its text
// input runs; the others it always delivers.
bool Deliverable(const Run& run, const host::Event& e) {
  if (e.type == host::EventType::Text || e.type == host::EventType::Composition)
    return run.screen->TextInput();
  return true;
}

// At every wait of the program, in whatever loop: the invariants, then the
// next host event, with this step again behind it.
void Step() {
  Run& run = *g_run;
  Check(run);
  if (run.finishing) {
    // The run is over: a quit that every loop passes outwards.
    if (++run.finishWaits > kFinishWaitLimit) Fail("the program did not end after the quit message");
    user::PostQuit(0);
    run.screen->PushAction(&Step);
    return;
  }
  for (;;) {
    while (!run.parts.empty() && !Deliverable(run, run.parts.front().event)) run.parts.pop_front();
    if (!run.parts.empty()) break;
    if (run.sent == run.options.events) {
      run.finishing = true;
      user::PostQuit(0);
      run.screen->PushAction(&Step);
      return;
    }
    Action action = run.stream->Next();
    g_atEvent = ++run.sent;
    if (run.options.list) std::printf("#%ld %s\n", run.sent, DescribeScaled(run, action).c_str());
    Expand(run, action);
  }
  Part part = run.parts.front();
  run.parts.pop_front();
  if (part.holdBefore) run.screen->AdvanceTime(part.holdBefore);
  WatchSave(run);
  run.expectedCell.reset();
  if (part.event.type == host::EventType::PointerDown) ExpectCell(run, part.event.x, part.event.y);
  run.screen->Push(part.event);
  run.screen->PushAction(&Step);
}

// ---- RunStream -----------------------------------------------------------------

// The first hole the reference window labels its rows from.
int g_referenceFirstHole = 1;

// Draws the label cells of hole rows 0 to 7 as the grid frames and fills
// its cells (a frame in the default pen around the white brush, the text
// centred two pixels below the cell's top on white), with the numbers the
// half should show, counted here rather than by the program.
LRESULT CALLBACK ReferenceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  SetTextAlign(dc, TA_CENTER);
  SetBkColor(dc, RGB(255, 255, 255));
  for (int row = 0; row < 8; ++row) {
    int top = kCellsTop + row * kCellHeight;
    Rectangle(dc, kLabelsLeft, top, kLabelsRight, top + kCellHeight + 1);
    WCHAR text[16];
    int length = wsprintfW(text, u"HOLE %d", g_referenceFirstHole + row);
    RECT box = {kLabelsLeft + 1, top + 1, kLabelsRight - 1, top + kCellHeight};
    ExtTextOutW(dc, (kLabelsLeft + kLabelsRight) / 2, top + 2, ETO_OPAQUE | ETO_CLIPPED, &box, text,
                static_cast<UINT>(length), nullptr);
  }
  EndPaint(window, &paint);
  return 0;
}

// The hole labels of both halves as they should look, drawn by a window of
// the monkey's own where the main window stands, on a start of their own
// before the stream.
void TakeReferences(Run& run) {
  StartPlatform(run);
  WNDCLASSW wc{};
  wc.lpfnWndProc = ReferenceProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = u"MonkeyReference";
  RegisterClassW(&wc);
  HWND window =
      CreateWindowExW(0, u"MonkeyReference", u"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  RECT r{};
  GetWindowRect(window, &r);
  if (!window || r.top != kClientTop || r.left != 0)
    Fail("the reference window is not where the main window stands");
  for (int firstHole : {1, 10}) {
    g_referenceFirstHole = firstHole;
    InvalidateRect(window, nullptr, TRUE);
    user::PumpUntilIdle();
    (firstHole == 1 ? run.frontLabels : run.backLabels) = PresentedLabels(*run.screen);
  }
  if (run.frontLabels == run.backLabels) Fail("the two halves' hole labels look the same");
  StopPlatform(run);
}

void PrepareFolders(Run& run) {
  fs::path folder = run.options.folder;
  std::error_code ignored;
  for (const char* sub : {"home", "documents", "runtime", "state"})
    fs::create_directories(folder / sub, ignored);
  fs::permissions(folder / "runtime", fs::perms::owner_all, ignored);
  setenv("HOME", (folder / "home").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
  setenv("TARNEL_DOCUMENTS", (folder / "documents").c_str(), 1);
  // The journal goes to the run's own state folder, where CheckJournal
  // reads it.
  setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
  if (!std::getenv("XDG_CACHE_HOME")) setenv("XDG_CACHE_HOME", (folder / "home" / ".cache").c_str(), 1);
  run.documents = kernel::ConvertFromUtf8((folder / "documents").string());
}

}  // namespace

int RunStream(const RunOptions& options) {
  Run run;
  run.options = options;
  run.stream = std::make_unique<EventStream>(options.seed);
  g_run = &run;
  // A listing shows every action sent, up to a crash's.
  if (options.list) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!options.failureFile.empty()) g_failureFd = open(options.failureFile.c_str(), O_WRONLY | O_CREAT, 0600);
  InstallCrashHandlers();
  PrepareFolders(run);
  testing_support::UseProgramResources();
  TakeReferences(run);

  WCHAR commandLine[1] = {0};
  Counts after;
  long afterKiB = 0;
  for (;;) {
    StartPlatform(run);
    ++run.starts;
    run.parts.clear();  // what was left of an action went with the program
    run.lastTopModal = nullptr;
    run.labelsCheckedAt = -1;
    run.firstActionOfStart = run.sent + 1;
    run.screen->PushAction(&Step);
    WinMain(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOW);
    if (run.finishing) {
      if (!user::MainWindow()) {
        // The program ended by itself with the last action: the figures
        // after are those of a start to rest.
        StopPlatform(run);
        StartPlatform(run);
        if (!CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW)) Fail("the main window could not be made");
        user::PumpUntilIdle();
      }
      if (!user::ModalStack().empty()) Fail("a modal loop is still open after the program's loop ended");
      after = TakeCounts();
      afterKiB = ResidentKiB();
      StopPlatform(run);
      break;
    }
    StopPlatform(run);
  }
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - run.began;
  // A planted fault shows only at the end, as a leak does, so that the
  // search has to find the action it came with.
  if (run.options.plantedFault && run.sent >= run.options.plantedFault)
    Fail("the fault planted at action " + std::to_string(run.options.plantedFault) + " shows at the end");
  if (after != run.resting)
    Fail("at the end there are " + Describe(after) + " where the first idle start had " +
         Describe(run.resting));

  if (!options.quiet) {
    std::printf("monkey: starts %ld, saves %ld, first actions that were taps on a cell %ld\n", run.starts,
                run.saves, run.firstTapsOnCells);
    std::printf("monkey: opened keypad %ld, names %ld, about %ld, save %ld, message boxes %ld, popups %ld\n",
                run.opened.keypads, run.opened.names, run.opened.abouts, run.opened.saveDialogs,
                run.opened.messageBoxes, run.opened.popups);
  }
  double secs = seconds.count();
  std::printf("monkey: events %ld, seconds %.2f, events_per_second %.0f\n", run.sent, secs,
              secs > 0 ? static_cast<double>(run.sent) / secs : 0.0);
  std::printf("monkey: resident_kib %ld %ld\n", run.restingKiB, afterKiB);
  std::printf("monkey: warm_resident_kib %ld at_event %ld\n", run.warmKiB, run.warmAtEvent);
  std::printf("monkey: windows %zu %zu\n", run.resting.windows, after.windows);
  std::printf("monkey: gdi_objects %d %d\n", run.resting.gdiObjects, after.gdiObjects);
  std::printf("monkey: device_contexts %d %d\n", run.resting.deviceContexts, after.deviceContexts);
  std::fflush(stdout);
  if (g_failureFd >= 0) close(g_failureFd);
  g_run = nullptr;
  return 0;
}

}  // namespace monkey
