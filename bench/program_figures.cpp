// The figures of the program's own work on the headless screen, counted by
// callgrind:
//   - one repaint of the grid with a warm glyph cache (paint_bench) beside
//     the scalar floor drawing the same picture (paint_floor);
//   - the keypad (keypad_bench, warm glyph cache): from the Enter key to
//     its first presented frame and from its OK key to the presented frame
//     of the repainted grid, beside the floor's cost of a whole screen;
//     then, outside valgrind, the resident memory after the first opening
//     and closing against after the thousandth and the counts of live
//     windows, GDI objects and device contexts;
//   - Save As of a full card (save_bench), from the command to the file
//     written and the repainted grid's frame, beside a floor of what it
//     cannot do without: a bare program writing the same bytes with open,
//     write and close (write_floor), and two whole screens at the scalar
//     floor's cost (the Save dialog's frame and the repainted grid's).
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "bench/callgrind.h"
#include "bench/figures.h"
#include "bench/measured_run.h"

namespace bench {

namespace {

const long kPaints = 100;           // repaints counted by callgrind, of the grid and of the floor
const long kKeypadSpans = 20;       // openings, and closings, counted by callgrind
const long kKeypadOpenings = 1000;  // openings and closings for the memory
const long kSaves = 5;              // saves counted by callgrind, and writes of the floor
const double kScreenPixels = 240.0 * 320.0;

const double kKeypadInstructionsGoal = 1e6;  // under, each way
const long kKeypadMemoryGrowthGoal = 64;     // KiB, at most, either way

// The mean instructions of one of `spans` spans counted in `run`.
std::optional<double> PerSpan(const CallgrindRun& run, long spans, std::string* error) {
  std::optional<unsigned long long> total = CountInstructions(run, error);
  if (!total) return std::nullopt;
  return static_cast<double>(*total) / static_cast<double>(spans);
}

// The floor's paints, and the grid's pixels that it prints.
struct Floor {
  double perPaint = 0;
  double pixels = 0;
};

std::optional<Floor> MeasureFloor(const Bench& bench, std::string* error) {
  CallgrindRun run{bench.BenchFile("paint_floor"),
                   {"--toggle-collect=*MeasuredFloor*"},
                   {std::to_string(kPaints)},
                   {},
                   bench.BenchFile("paint-floor.callgrind"),
                   bench.BenchFile("paint-floor.log")};
  std::optional<double> perPaint = PerSpan(run, kPaints, error);
  if (!perPaint) return std::nullopt;
  std::ifstream log(run.log);
  double pixels = 0;
  for (std::string line; std::getline(log, line);)
    if (line.rfind("paint_floor: pixels ", 0) == 0) pixels = std::strtod(line.c_str() + 20, nullptr);
  if (pixels <= 0) {
    *error = "paint_floor printed no pixel count (see " + run.log + ")";
    return std::nullopt;
  }
  return Floor{*perPaint, pixels};
}

// A line "keypad_bench: NAME BEFORE FIRST LAST" of keypad_bench's output:
// before the first opening, after it and after the last.
struct KeypadCounts {
  long before = -1, first = -1, last = -1;
  bool Known() const { return before >= 0 && first >= 0 && last >= 0; }
};

KeypadCounts ReadKeypadCounts(const std::string& log, const std::string& name) {
  std::ifstream in(log);
  std::string line;
  std::string prefix = "keypad_bench: " + name + " ";
  KeypadCounts counts;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream values(line.substr(prefix.size()));
    if (!(values >> counts.before >> counts.first >> counts.last)) counts = KeypadCounts{};
  }
  return counts;
}

// keypad_bench opening and closing the keypad kKeypadOpenings times outside
// valgrind, reading its resident memory and its live counts.
bool MeasureKeypadMemory(const Bench& bench, Table& table) {
  const std::string memory = Format("keypad resident memory (%ld openings)", kKeypadOpenings);
  const std::string live = Format("keypad windows, GDI objects, DCs (%ld openings)", kKeypadOpenings);
  std::string program = bench.BenchFile("keypad_bench");
  std::string log = bench.BenchFile("keypad-memory.log");
  RunOptions options;
  options.outputFile = log;
  options.timeoutSeconds = 600;
  std::string error;
  if (!IsExecutable(program))
    error = program + " is missing";
  else if (!RunMeasured({program, "memory", std::to_string(kKeypadOpenings)}, options, &error))
    error += " (see " + log + ")";
  KeypadCounts resident = ReadKeypadCounts(log, "resident_kib");
  KeypadCounts windows = ReadKeypadCounts(log, "windows");
  KeypadCounts objects = ReadKeypadCounts(log, "gdi_objects");
  KeypadCounts contexts = ReadKeypadCounts(log, "device_contexts");
  if (error.empty() && !(resident.Known() && windows.Known() && objects.Known() && contexts.Known()))
    error = "keypad_bench printed no counts (see " + log + ")";
  if (!error.empty()) {
    table.NotMeasured(memory, error);
    table.NotMeasured(live, error);
    return false;
  }
  long growth = resident.last - resident.first;
  table.Add({memory, Format("%ld -> %ld KiB", resident.first, resident.last), kNone,
             Format("%+ld KiB", growth), Format("within %ld KiB", kKeypadMemoryGrowthGoal),
             Verdict(std::labs(growth) <= kKeypadMemoryGrowthGoal)});
  bool steady =
      windows.last == windows.before && objects.last == objects.before && contexts.last == contexts.before;
  table.Add({live,
             Format("%ld -> %ld, %ld -> %ld, %ld -> %ld", windows.before, windows.last, objects.before,
                    objects.last, contexts.before, contexts.last),
             kNone, kNone, "equal", Verdict(steady)});
  return true;
}

}  // namespace

bool MeasurePaintAndKeypad(const Bench& bench, Table& table, std::optional<double>* screenFloorOut) {
  bool measured = true;
  std::string floorError;
  std::optional<Floor> floor = MeasureFloor(bench, &floorError);

  const std::string paint = "grid repaint instructions (callgrind)";
  std::string error;
  CallgrindRun run{bench.BenchFile("paint_bench"),     {"--toggle-collect=*MeasuredPaints*"},
                   {std::to_string(kPaints)},          {},
                   bench.BenchFile("paint.callgrind"), bench.BenchFile("paint.valgrind.log")};
  std::optional<double> perPaint = PerSpan(run, kPaints, &error);
  if (!perPaint || !floor) {
    table.NotMeasured(paint, perPaint ? "the floor: " + floorError : error);
    measured = false;
  } else {
    table.Add({paint, Count(*perPaint), Count(floor->perPaint), Ratio(*perPaint, floor->perPaint), "< floor",
               Verdict(*perPaint < floor->perPaint)});
  }

  // The keypad's floor: the scalar painter's cost of a whole 240 x 320
  // screen, at its cost per pixel of the grid. Neither span need draw
  // more than a screen: the opening draws the dialog and the soft keys,
  // the closing the grid the dialog covered.
  std::optional<double> screenFloor;
  if (floor) screenFloor = floor->perPaint / floor->pixels * kScreenPixels;
  *screenFloorOut = screenFloor;
  for (const char* span : {"open", "close"}) {
    const std::string figure = Format("keypad %s instructions (callgrind)", span);
    std::string profile = bench.BenchFile(Format("keypad-%s.callgrind", span));
    CallgrindRun keypad{bench.BenchFile("keypad_bench"),
                        {"--collect-atstart=no"},
                        {span, std::to_string(kKeypadSpans)},
                        {},
                        profile,
                        bench.BenchFile(Format("keypad-%s.valgrind.log", span))};
    std::optional<double> perSpan = PerSpan(keypad, kKeypadSpans, &error);
    if (!perSpan) {
      table.NotMeasured(figure, error);
      measured = false;
      continue;
    }
    double copying = static_cast<double>(InstructionsInCallsOf(profile, "HeadlessScreen::Present")) /
                     static_cast<double>(kKeypadSpans);
    std::printf("bench: keypad %s: %s of those in the headless screen's copy of the presented frame\n", span,
                Count(copying).c_str());
    table.Add({figure, Count(*perSpan), screenFloor ? Count(*screenFloor) : kNone,
               screenFloor ? Ratio(*perSpan, *screenFloor) : kNone, "< " + Count(kKeypadInstructionsGoal),
               Verdict(*perSpan < kKeypadInstructionsGoal)});
  }
  if (!floor) {
    std::printf("bench: the scalar floor not measured: %s\n", floorError.c_str());
    measured = false;
  }
  return MeasureKeypadMemory(bench, table) && measured;
}

bool MeasureSaveAs(const Bench& bench, Table& table, std::optional<double> screenFloor) {
  const std::string figure = "Save As instructions, full card (callgrind)";
  std::error_code ignored;
  const std::string documents =
      std::filesystem::absolute(bench.BenchFile("save-documents"), ignored).string();
  std::filesystem::remove_all(documents, ignored);
  std::filesystem::create_directories(documents, ignored);
  std::string error;
  CallgrindRun run{bench.BenchFile("save_bench"),     {"--collect-atstart=no"},
                   {std::to_string(kSaves)},          {{"TARNEL_DOCUMENTS", documents}, {"LC_ALL", "C"}},
                   bench.BenchFile("save.callgrind"), bench.BenchFile("save.valgrind.log")};
  std::optional<double> perSave = PerSpan(run, kSaves, &error);
  // The last file saved, from the line "save_bench: file PATH BYTES".
  std::string saved;
  std::ifstream log(run.log);
  for (std::string line; std::getline(log, line);)
    if (line.rfind("save_bench: file ", 0) == 0) saved = line.substr(17, line.rfind(' ') - 17);
  if (perSave && saved.empty()) error = "save_bench named no file (see " + run.log + ")";
  std::optional<double> perWrite;
  if (perSave && !saved.empty()) {
    CallgrindRun floor{bench.BenchFile("write_floor"),
                       {"--toggle-collect=*MeasuredWrites*"},
                       {saved, documents + "/floor-copy", std::to_string(kSaves)},
                       {},
                       bench.BenchFile("write-floor.callgrind"),
                       bench.BenchFile("write-floor.log")};
    perWrite = PerSpan(floor, kSaves, &error);
  }
  if (perSave && perWrite && !screenFloor) error = "the scalar floor of a screen was not measured";
  if (!perSave || !perWrite || !screenFloor) {
    table.NotMeasured(figure, error);
    return false;
  }
  std::printf("bench: Save As floor: %s for the write, %s for each of the two screens\n",
              Count(*perWrite).c_str(), Count(*screenFloor).c_str());
  const double floor = *perWrite + 2 * *screenFloor;
  table.Add({Format("%s, %ju bytes", figure.c_str(),
                    static_cast<uintmax_t>(std::filesystem::file_size(saved, ignored))),
             Count(*perSave), Count(floor), Ratio(*perSave, floor), kNone, kNone});
  return true;
}

}  // namespace bench
