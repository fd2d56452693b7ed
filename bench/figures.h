// The benchmark's figures, each measured with its floor in the same run
// and added to the table as rows. Each answers false when some figure of
// it could not be measured.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/report.h"

namespace bench {

struct Bench {
  std::string buildDir;
  int runs = 20;  // runs of each program for the start's medians

  std::string BenchFile(const std::string& name) const { return buildDir + "/bench/" + name; }
  std::string TarnelProgram() const { return buildDir + "/app/tarnel"; }
};

// The start on X11 and on Wayland: instructions, wall time, peak memory.
bool MeasureStart(const Bench& bench, Table& table);
// The grid's repaint beside the scalar floor, and the keypad's spans and
// memory. `screenFloor` gets the floor's cost of a whole screen, when known.
bool MeasurePaintAndKeypad(const Bench& bench, Table& table, std::optional<double>* screenFloor);
// Save As of a full card beside a bare write of the same bytes and two
// whole screens at `screenFloor` (the Save dialog's and the grid's).
bool MeasureSaveAs(const Bench& bench, Table& table, std::optional<double> screenFloor);
// The real program left idle on the runner's display, beside bare SDL waiting.
bool MeasureIdle(const Bench& bench, Table& table);
// A stored score with and without its journal write, and the start with a
// journal to bring back beside the start without one, headless and the
// real program's on X11 (after MeasureStart, in its warm home).
bool MeasureJournal(const Bench& bench, Table& table);
// The monkey's million events, when the binary is there.
bool MeasureMonkey(const Bench& bench, Table& table);

bool IsExecutable(const std::string& path);
// A home of its own in the build's bench folder, emptied here and kept
// across the runs that get it, as a user's is (see start_figures.cpp).
std::map<std::string, std::string> KeptHome(const Bench& bench, const std::string& name);
// The same home as it is, not emptied: a later figure's runs in the home
// that an earlier figure's runs warmed.
std::map<std::string, std::string> HomeIn(const Bench& bench, const std::string& name);

// The home of Tarnel's X11 start, whose font cache MeasureStart's warm-up
// run fills.
inline constexpr const char* kX11StartHome = "start-home";
// The environment of Tarnel's X11 start in `home` as the start's rows run
// it: exec to exit after its first presented frame, at the bench's scale.
std::map<std::string, std::string> X11StartEnvironment(std::map<std::string, std::string> home);
// The instructions of one whole run of `program` under callgrind (with
// callgrind's `options`), its profile and log (valgrind's and the
// program's output) in the bench folder as NAME.callgrind and
// NAME.valgrind.log; nothing when it failed, with the reason in `error`.
std::optional<unsigned long long> CountWholeRun(const Bench& bench, const std::string& program,
                                                const std::map<std::string, std::string>& environment,
                                                const std::string& name, std::string* error,
                                                const std::vector<std::string>& options = {});

inline double MiB(double kib) { return kib / 1024.0; }

}  // namespace bench
