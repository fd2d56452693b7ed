// The figures of the journal of the unsaved round (journal_bench), on the
// headless screen:
//   - a stored score with its journal write, from the keypad's OK key to the
//     repainted grid's frame, beside the same store with the journal off
//     (the state folder's lock held by another, so that no journal is kept
//     and none is tried): the instructions under callgrind, and the system
//     calls under strace -c (those of 2N stores less those of N, so that
//     the start's calls cancel out) beside the calls a journal write cannot
//     do without;
//   - the start that brings back a journal of a full card beside the start
//     that finds an empty state folder, from the main window's making to
//     its first presented frame, under callgrind; and the part of it that
//     reads the journal and puts the round back beside the same floor (the
//     rest of the difference paints the names and scores brought back).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "bench/callgrind.h"
#include "bench/figures.h"
#include "bench/measured_run.h"

namespace bench {

namespace {

const long kStores = 20;                       // stores counted by callgrind, and by strace over N and 2N
const double kStoreInstructionsGoal = 100000;  // added by the journal, under
const double kStartRatioGoal = 1.05;           // a start with a journal to bring back, at most
// What a journal write cannot do without: open the folder, make the new
// file, write it, flush it, close it, rename it over the journal, flush the
// folder and close it.
const double kJournalWriteCalls = 8;

// The system calls of a run, from the "total" line of strace -c's table.
std::optional<long> TracedCalls(const Bench& bench, const std::vector<std::string>& arguments,
                                const std::string& name, std::string* error) {
  const std::string table = bench.BenchFile(name + ".strace");
  const std::string log = bench.BenchFile(name + ".log");
  std::vector<std::string> argv = {"strace", "-f", "-c", "-o", table, bench.BenchFile("journal_bench")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  RunOptions options;
  options.outputFile = log;
  options.timeoutSeconds = 120;
  if (!RunMeasured(argv, options, error)) {
    *error += " (see " + log + ")";
    return std::nullopt;
  }
  std::ifstream in(table);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    // % time, seconds, usecs/call, calls, [errors,] "total"
    if (words.size() >= 5 && words.back() == "total") return std::strtol(words[3].c_str(), nullptr, 10);
  }
  *error = "strace -c printed no total (see " + table + ")";
  return std::nullopt;
}

// The system calls of one store: 2N stores less N.
std::optional<double> CallsPerStore(const Bench& bench, const std::string& journal, std::string* error) {
  std::optional<long> once = TracedCalls(bench, {"store", journal, std::to_string(kStores)},
                                         "journal-calls-" + journal + "-1", error);
  std::optional<long> twice = once ? TracedCalls(bench, {"store", journal, std::to_string(2 * kStores)},
                                                 "journal-calls-" + journal + "-2", error)
                                   : std::nullopt;
  if (!twice) return std::nullopt;
  return static_cast<double>(*twice - *once) / static_cast<double>(kStores);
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

  const std::string calls = "stored score with its journal write, system calls (strace -c)";
  std::optional<double> callsWith = CallsPerStore(bench, "journal", &error);
  std::optional<double> callsWithout = callsWith ? CallsPerStore(bench, "off", &error) : std::nullopt;
  if (!callsWithout) {
    table.NotMeasured(calls, error);
    measured = false;
  } else {
    const double added = *callsWith - *callsWithout;
    std::printf("bench: the calls by name are in %s\n",
                bench.BenchFile("journal-calls-journal-2.strace").c_str());
    table.Add({calls, Format("%.1f", *callsWith), Format("%.1f", *callsWithout), Format("%+.1f", added),
               Format("<= +%.0f (a journal write)", kJournalWriteCalls),
               Verdict(added <= kJournalWriteCalls)});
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
    table.Add({start, Count(*restoring), Count(*empty), Format("%.2f", ratio),
               Format("<= %.2f", kStartRatioGoal), Verdict(ratio <= kStartRatioGoal)});
    // The rest of the difference paints the names and scores brought back.
    const double ratioOfRestore = (*empty + restore) / *empty;
    table.Add({"of which reading the journal and putting the round back", Count(restore), Count(*empty),
               Format("%.3f", ratioOfRestore), Format("<= %.2f", kStartRatioGoal),
               Verdict(ratioOfRestore <= kStartRatioGoal)});
  }
  return measured;
}

}  // namespace bench
