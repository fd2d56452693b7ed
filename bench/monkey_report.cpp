/*
 * Reads the monkey's figures out of its whole output, line by line, passing over lines with other
 * prefixes. A line counts only if its numbers are read and nothing follows them, and the result is
 * given only once each expected line has counted.
 */
#include "bench/monkey_report.h"

#include <cstdio>
#include <string>

namespace bench {

namespace {

// "BEFORE AFTER" and nothing else after them.
bool ReadPair(const std::string& text, BeforeAfter* pair) {
  // %n stores how many characters were read and is not in sscanf's count, hence 2. "12 34" gives
  // 5, its full length; "12 34x" also gives 5 but is 6 long, so it is refused.
  int used = 0;
  return std::sscanf(text.c_str(), "%ld %ld%n", &pair->before, &pair->after, &used) == 2 &&
         static_cast<size_t>(used) == text.size();
}

}  // namespace

std::optional<MonkeyFigures> ParseMonkeyOutput(std::string_view output) {
  MonkeyFigures figures;
  struct Pair {
    const char* prefix;
    BeforeAfter* value;
    bool seen;
  } pairs[] = {{"monkey: resident_kib ", &figures.residentKiB, false},
               {"monkey: windows ", &figures.windows, false},
               {"monkey: gdi_objects ", &figures.gdiObjects, false},
               {"monkey: device_contexts ", &figures.deviceContexts, false}};
  bool rate = false;
  bool warm = false;
  while (!output.empty()) {
    size_t end = output.find('\n');
    std::string line(output.substr(0, end));
    // A last line without a newline is taken whole, and the rest becomes empty, which ends the
    // loop.
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("monkey: events ", 0) == 0) {
      int used = 0;
      // Assigned, not accumulated, so a malformed repeat cancels an earlier good line.
      rate = std::sscanf(line.c_str(), "monkey: events %ld, seconds %lf, events_per_second %lf%n",
                         &figures.events, &figures.seconds, &figures.eventsPerSecond, &used) == 3 &&
             static_cast<size_t>(used) == line.size();
      continue;
    }
    if (line.rfind("monkey: warm_resident_kib ", 0) == 0) {
      int used = 0;
      warm = std::sscanf(line.c_str(), "monkey: warm_resident_kib %ld at_event %ld%n",
                         &figures.warmResidentKiB, &figures.warmAtEvent, &used) == 2 &&
             static_cast<size_t>(used) == line.size();
      continue;
    }
    for (Pair& pair : pairs)
      if (line.rfind(pair.prefix, 0) == 0)
        pair.seen = ReadPair(line.substr(std::string(pair.prefix).size()), pair.value);
  }
  for (const Pair& pair : pairs)
    if (!pair.seen) return std::nullopt;
  if (!rate || !warm) return std::nullopt;
  return figures;
}

}  // namespace bench
