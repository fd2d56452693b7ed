// One measured run of a program: its wall time from start to exit and its
// peak resident memory, each run in a folder of its own so that runs never
// meet each other or a user's running copy.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct RunResult {
  double wallMilliseconds = 0;  // from the spawn to the end of the wait
  long peakResidentKiB = 0;     // ru_maxrss of the ended child (of peak_run's, with it)
};

struct RunOptions {
  // Variables set for the child over the runner's own environment; an
  // empty value removes the variable.
  std::map<std::string, std::string> environment;
  // Gives the child a fresh, empty HOME and XDG_RUNTIME_DIR of its own,
  // removed after the run; the other XDG base folders then follow HOME.
  bool freshHome = false;
  // Where the child's standard output and error go: empty for standard
  // output to /dev/null and standard error to the runner's.
  std::string outputFile;
  int timeoutSeconds = 60;
  // The path of peak_run, to run the program under for a peak memory and
  // wall time of its own (without it the peak is at least the runner's).
  std::string peakRun;
};

// Runs `argv` and waits for it; argv[0] without a slash is looked up in
// PATH. Nothing when it could not be started, did not end in time (it is
// then killed) or ended other than with status 0; the reason is in `error`.
std::optional<RunResult> RunMeasured(const std::vector<std::string>& argv, const RunOptions& options,
                                     std::string* error);

double Median(std::vector<double> values);

}  // namespace bench
