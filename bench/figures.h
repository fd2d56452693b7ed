// The benchmark's figures, each measured with its floor in the same run
// and added to the table as rows. Each answers false when some figure of
// it could not be measured.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "bench/report.h"

namespace bench {

struct Bench {
  std::string buildDir;
  int runs = 20;  // runs of each program for the start's medians

  std::string BenchFile(const std::string& name) const { return buildDir + "/bench/" + name; }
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
// journal to bring back beside the start without one.
bool MeasureJournal(const Bench& bench, Table& table);
// The monkey's million events, when the binary is there.
bool MeasureMonkey(const Bench& bench, Table& table);

bool IsExecutable(const std::string& path);
// A home of its own in the build's bench folder, emptied here and kept
// across the runs that get it, as a user's is (see start_figures.cpp).
std::map<std::string, std::string> KeptHome(const Bench& bench, const std::string& name);

inline double MiB(double kib) { return kib / 1024.0; }

}  // namespace bench
