// The figures of the journal of the unsaved round (journal_bench), on the
// headless screen:
//   - a stored score with its journal write, from the keypad's OK key to the
//     repainted grid's frame, beside the same store with the journal off
//     (the state folder's lock held by another, so that no journal is kept
//     and none is tried): the instructions under callgrind, and the system
//     calls under strace (those between the bench's marks around its
//     measured stores, so that its start and end are not counted) beside
//     the calls a journal write cannot do without;
//   - the real program's start as a user sees it on X11, from its exec to
//     its first presented frame (the profile's part to the end of that
//     present: the close after it asks about saving the round brought
//     back, and the run ends when the bench answers No), run as the
//     start's rows run it (in their home, whose font cache they warmed)
//     with a state folder that holds the journal of a full card beside one
//     with an empty state folder, under callgrind; each run gets a fresh
//     state folder, and the figure stands only when the first said it
//     brought the round back and the second brought none;
//   - the same starts on the headless screen, from the main window's
//     making to its first presented frame, under callgrind; and the part
//     of it that reads the journal and puts the round back beside the same
//     floor (the rest of the difference paints the names and scores
//     brought back).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "bench/callgrind.h"
#include "bench/figures.h"
#include "bench/full_journal.h"
#include "bench/measured_run.h"
#include "tests/support/process_watch.h"
#include "tests/support/x11_display.h"

namespace bench {

namespace {

const long kStores = 20;                       // stores counted by callgrind, and by strace
const double kStoreInstructionsGoal = 100000;  // added by the journal, under
const double kStartRatioGoal = 1.05;           // a start with a journal to bring back, at most
const char* kBroughtBack = "the unsaved round was brought back from ";  // the start's line on standard error
const char* kMainClass = "QUENDA";                                      // the X11 class of the main window
const auto kQuestionTimeout = std::chrono::seconds(120);  // for the question's frame, under callgrind
const int kMaxParts = 16;  // profile parts of a former run removed, one a presented frame
// What a journal write cannot do without: open the folder, make the new
// file, write it, flush it, close it, rename it over the journal, flush the
// folder and close it.
const double kJournalWriteCalls = 8;
// The name journal_bench looks for, as its mark in the trace, before and
// after its measured stores.
const char* kStoresMark = "journal_bench: the measured stores";

// The system calls of one store: those strace saw between journal_bench's
// two marks around its N measured stores (its first, warming store and its
// start and end are outside them), divided by N. The trace goes to
// NAME.strace.
std::optional<double> CallsPerStore(const Bench& bench, const std::string& journal, std::string* error) {
  const std::string name = "journal-calls-" + journal;
  const std::string trace = bench.BenchFile(name + ".strace");
  const std::string log = bench.BenchFile(name + ".log");
  std::vector<std::string> argv = {"strace",
                                   "-f",
                                   "-o",
                                   trace,
                                   bench.BenchFile("journal_bench"),
                                   "store",
                                   journal,
                                   std::to_string(kStores)};
  RunOptions options;
  options.outputFile = log;
  options.timeoutSeconds = 120;
  if (!RunMeasured(argv, options, error)) {
    *error += " (see " + log + ")";
    return std::nullopt;
  }
  std::ifstream in(trace);
  long calls = 0;
  int marks = 0;
  for (std::string line; marks < 2 && std::getline(in, line);) {
    if (line.find(kStoresMark) != std::string::npos) {
      ++marks;
      continue;
    }
    // A call strace cut in two is counted at its first half; signals and
    // exits are no calls.
    if (marks == 1 && line.find(" resumed>") == std::string::npos &&
        line.find(" --- ") == std::string::npos && line.find(" +++ ") == std::string::npos)
      ++calls;
  }
  if (marks < 2) {
    *error = "the trace has no two marks around the stores (see " + trace + ")";
    return std::nullopt;
  }
  return static_cast<double>(calls) / static_cast<double>(kStores);
}

std::optional<double> Instructions(const Bench& bench, const std::vector<std::string>& arguments,
                                   const std::string& name, double spans, std::string* error) {
  CallgrindRun run{bench.BenchFile("journal_bench"),
                   {"--collect-atstart=no"},
                   arguments,
                   {},
                   bench.BenchFile(name + ".callgrind"),
                   bench.BenchFile(name + ".valgrind.log")};
  std::optional<unsigned long long> total = CountInstructions(run, error);
  if (!total) return std::nullopt;
  return static_cast<double>(*total) / spans;
}

// A fresh state folder for one start (0700, as the program makes its
// own), holding the journal of a full card when `journal`: made anew for
// each run, since the start keeps the journal it brings back. Nothing,
// with the reason in `error`, when it cannot be made.
std::optional<std::string> FreshStateFolder(const Bench& bench, const std::string& name, bool journal,
                                            std::string* error) {
  std::error_code failed;
  const std::string folder = std::filesystem::absolute(bench.BenchFile(name), failed).string();
  std::filesystem::remove_all(folder, failed);
  if (!failed) std::filesystem::create_directories(folder, failed);
  if (!failed) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, failed);
  if (failed) {
    *error = "cannot make the state folder " + folder + ": " + failed.message();
    return std::nullopt;
  }
  if (journal && !PlantFullJournal(folder)) {
    *error = "cannot write the journal to bring back in " + folder;
    return std::nullopt;
  }
  return folder;
}

// Whether the start brought the round back from the journal in
// `stateHome` exactly when it had one: its output in `log` says so.
// Answers false, with the reason in `error`, when it did not.
bool CheckBroughtBack(const std::string& log, const std::string& stateHome, bool journal,
                      std::string* error) {
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string journalPath = stateHome + "/tarnel/journal";
  if ((output.find(kBroughtBack + journalPath) != std::string::npos) == journal) return true;
  *error = journal ? "the start brought no round back from " + journalPath + " (see " + log + ")"
                   : "the start with an empty state folder brought a round back (see " + log + ")";
  return false;
}

// Answers No to the question the close after the first frame asks of a
// start that brought a round back ("終了の前に保存しますか？"), once callgrind
// has written the part of the profile that ends with the question's frame
// presented: Right to いいえ, then Return. False, with the reason in
// `error`, when the run ended without asking or the keys could not be
// sent (the run is then left to its time limit).
bool AnswerNo(const std::string& questionPart, const std::atomic<bool>& ended, std::string* error) {
  const char* display = std::getenv("DISPLAY");
  std::unique_ptr<testing_support::X11Client> x =
      testing_support::X11Client::Connect(display ? display : "", error);
  if (!x) return false;
  if (!testing_support::PollUntil([&] { return ended || std::filesystem::exists(questionPart); },
                                  kQuestionTimeout) ||
      ended) {
    *error = "the start presented no second frame with the question about saving";
    return false;
  }
  std::vector<testing_support::XWindowId> windows = x->FindWindowsByClass(kMainClass);
  if (windows.size() != 1 || !x->PressKey(windows[0], "Right") || !x->PressKey(windows[0], "Return")) {
    *error = "cannot answer the question about saving";
    return false;
  }
  return true;
}

// Tarnel's X11 start under callgrind, in the X11 start's home, with a
// fresh state folder that holds the journal of a full card, which it must
// bring back, or none, when it must bring none: the instructions from its
// exec to the end of its first frame's present (the profile's first part).
// The close after that frame asks about saving the round brought back;
// No ends the run. A plain run with an empty state folder goes first, so
// that the home's font cache is there even when the start's own runs did
// not fill it.
std::optional<unsigned long long> X11Start(const Bench& bench, bool journal, std::string* error) {
  const std::string name = journal ? "journal-x11-start" : "journal-x11-start-empty";
  RunOptions warmUp;
  warmUp.environment = X11StartEnvironment(HomeIn(bench, kX11StartHome));
  warmUp.outputFile = bench.BenchFile(name + "-warm-up.log");
  std::optional<std::string> state = FreshStateFolder(bench, name + "-state", false, error);
  if (!state) return std::nullopt;
  warmUp.environment["XDG_STATE_HOME"] = *state;
  if (!RunMeasured({bench.TarnelProgram()}, warmUp, error)) {
    *error += " (see " + warmUp.outputFile + ")";
    return std::nullopt;
  }
  if (!CheckBroughtBack(warmUp.outputFile, *state, false, error)) return std::nullopt;

  state = FreshStateFolder(bench, name + "-state", journal, error);
  if (!state) return std::nullopt;
  const std::string profile = bench.BenchFile(name + ".callgrind");
  for (int part = 1; part <= kMaxParts; ++part) std::remove((profile + "." + std::to_string(part)).c_str());
  std::optional<unsigned long long> whole;
  std::string runError;
  std::atomic<bool> ended = false;
  std::thread run([&] {
    whole = CountWholeRun(bench, bench.TarnelProgram(), warmUp.environment, name, &runError,
                          {"--dump-after=*SdlScreen::Present*"});
    ended = true;
  });
  const bool answered = !journal || AnswerNo(profile + ".2", ended, error);
  run.join();
  // A run that ended says first whether it brought the round back: a start
  // that asked nothing most likely found no journal.
  if (whole && !CheckBroughtBack(bench.BenchFile(name + ".valgrind.log"), *state, journal, error))
    return std::nullopt;
  if (!answered) return std::nullopt;
  if (!whole) {
    *error = runError;
    return std::nullopt;
  }
  const unsigned long long firstFrame = InstructionsInProfile(profile + ".1");
  if (firstFrame == 0) {
    *error = "callgrind wrote no part for the first frame (see " + profile + ".1)";
    return std::nullopt;
  }
  return firstFrame;
}

}  // namespace

bool MeasureJournal(const Bench& bench, Table& table) {
  bool measured = true;
  std::string error;

  const std::string store = "stored score with its journal write, instructions (callgrind)";
  std::optional<double> withJournal =
      Instructions(bench, {"store", "journal", std::to_string(kStores)}, "journal-store", kStores, &error);
  std::optional<double> without = withJournal ? Instructions(bench, {"store", "off", std::to_string(kStores)},
                                                             "journal-store-off", kStores, &error)
                                              : std::nullopt;
  if (!without) {
    table.NotMeasured(store, error);
    measured = false;
  } else {
    const double added = *withJournal - *without;
    table.Add({store, Count(*withJournal), Count(*without), (added < 0 ? "-" : "+") + Count(std::abs(added)),
               "< +" + Count(kStoreInstructionsGoal), Verdict(added < kStoreInstructionsGoal)});
  }

  const std::string calls = "stored score with its journal write, system calls (strace)";
  std::optional<double> callsWith = CallsPerStore(bench, "journal", &error);
  std::optional<double> callsWithout = callsWith ? CallsPerStore(bench, "off", &error) : std::nullopt;
  if (!callsWithout) {
    table.NotMeasured(calls, error);
    measured = false;
  } else {
    const double added = *callsWith - *callsWithout;
    std::printf("bench: the calls are in %s\n", bench.BenchFile("journal-calls-journal.strace").c_str());
    table.Add({calls, Format("%.1f", *callsWith), Format("%.1f", *callsWithout), Format("%+.1f", added),
               Format("<= +%.0f (a journal write)", kJournalWriteCalls),
               Verdict(added <= kJournalWriteCalls)});
  }

  const std::string x11 = "start with a journal to bring back, X11 (exec to first frame, callgrind)";
  std::optional<unsigned long long> x11Restoring = X11Start(bench, true, &error);
  std::optional<unsigned long long> x11Empty = x11Restoring ? X11Start(bench, false, &error) : std::nullopt;
  if (!x11Empty) {
    table.NotMeasured(x11, error);
    measured = false;
  } else {
    const double ratio = static_cast<double>(*x11Restoring) / static_cast<double>(*x11Empty);
    table.Add({x11, Count(static_cast<double>(*x11Restoring)), Count(static_cast<double>(*x11Empty)),
               Format("%.2f", ratio), Format("<= %.2f", kStartRatioGoal), Verdict(ratio <= kStartRatioGoal)});
  }

  const std::string start = "start with a journal to bring back, full card (headless, callgrind)";
  std::optional<double> restoring = Instructions(bench, {"start", "journal"}, "journal-start", 1, &error);
  std::optional<double> empty =
      restoring ? Instructions(bench, {"start", "empty"}, "journal-start-empty", 1, &error) : std::nullopt;
  if (!empty) {
    table.NotMeasured(start, error);
    measured = false;
  } else {
    const double restore = static_cast<double>(
        InstructionsInCallsOf(bench.BenchFile("journal-start.callgrind"), "RestoreJournal"));
    const double ratio = *restoring / *empty;
    table.Add({start, Count(*restoring), Count(*empty), Format("%.2f", ratio), kNone, kNone});
    // The rest of the difference paints the names and scores brought back.
    const double ratioOfRestore = (*empty + restore) / *empty;
    table.Add({"of which reading the journal and putting the round back", Count(restore), Count(*empty),
               Format("%.3f", ratioOfRestore), Format("<= %.2f", kStartRatioGoal),
               Verdict(ratioOfRestore <= kStartRatioGoal)});
  }
  return measured;
}

}  // namespace bench
