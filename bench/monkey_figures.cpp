// The monkey's million events (tests/monkey, written beside the tests):
// its rate, and the resident memory and live counts before and after.
// A build without the monkey prints its rows as not measured.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bench/figures.h"
#include "bench/measured_run.h"
#include "bench/monkey_report.h"

namespace bench {

namespace {

const char* kEvents = "1000000";
const long kResidentGrowthGoal = 64;  // KiB, at most, either way, as the keypad's

}  // namespace

bool MeasureMonkey(const Bench& bench, Table& table) {
  const std::string rate = "monkey events per second (1M events, seed 1)";
  const std::string memory = "monkey resident memory, first start to end (1M events)";
  const std::string warmMemory = "monkey resident memory, from rest after 100k events to end";
  const std::string live = "monkey windows, GDI objects, DCs (1M events)";
  const std::string program = bench.buildDir + "/tests/monkey/monkey";
  const std::string log = bench.BenchFile("monkey.log");
  std::string error;
  bool missing = !IsExecutable(program);
  std::optional<MonkeyFigures> figures;
  if (missing) {
    error = program + " is not built";
  } else {
    RunOptions options;
    options.outputFile = log;
    options.timeoutSeconds = 1200;
    if (RunMeasured({program, "--seed", "1", "--events", kEvents, "--quiet"}, options, &error)) {
      std::ifstream in(log);
      std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      figures = ParseMonkeyOutput(output);
      if (!figures) error = "the monkey printed no figures (see " + log + ")";
    } else {
      error += " (see " + log + ")";
    }
  }
  if (!figures) {
    for (const std::string& figure : {rate, memory, warmMemory, live}) table.NotMeasured(figure, error);
    return missing;  // a build without the monkey has nothing to measure
  }
  table.Add({rate, Format("%.0f", figures->eventsPerSecond), kNone,
             Format("%ld events in %.1f s", figures->events, figures->seconds), kNone, kNone});
  // From the first start to the end the caches fill with what the stream
  // brings (a glyph for every character typed, the Save dialog's folder):
  // printed, not judged. Flat is asked of the run once they are warm.
  const BeforeAfter& r = figures->residentKiB;
  table.Add({memory, Format("%ld -> %ld KiB", r.before, r.after), kNone,
             Format("%+ld KiB", r.after - r.before), kNone, kNone});
  long growth = r.after - figures->warmResidentKiB;
  table.Add({warmMemory, Format("%ld -> %ld KiB", figures->warmResidentKiB, r.after), kNone,
             Format("%+ld KiB", growth), Format("within %ld KiB", kResidentGrowthGoal),
             Verdict(std::labs(growth) <= kResidentGrowthGoal)});
  const BeforeAfter& w = figures->windows;
  const BeforeAfter& g = figures->gdiObjects;
  const BeforeAfter& d = figures->deviceContexts;
  table.Add(
      {live,
       Format("%ld -> %ld, %ld -> %ld, %ld -> %ld", w.before, w.after, g.before, g.after, d.before, d.after),
       kNone, kNone, "equal", Verdict(w.before == w.after && g.before == g.after && d.before == d.after)});
  return true;
}

}  // namespace bench
