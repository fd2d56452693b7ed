// What the monkey (tests/monkey) prints on its last lines after its run:
//   monkey: events N, seconds S, events_per_second E
//   monkey: resident_kib BEFORE AFTER
//   monkey: warm_resident_kib KIB at_event N   (at rest once warmed up)
//   monkey: windows BEFORE AFTER
//   monkey: gdi_objects BEFORE AFTER
//   monkey: device_contexts BEFORE AFTER
#pragma once

#include <optional>
#include <string_view>

namespace bench {

struct BeforeAfter {
  long before = 0, after = 0;
};

struct MonkeyFigures {
  long events = 0;
  double seconds = 0;
  double eventsPerSecond = 0;
  BeforeAfter residentKiB, windows, gdiObjects, deviceContexts;
  long warmResidentKiB = 0;  // at rest after the first warmAtEvent events
  long warmAtEvent = 0;
};

// The figures from the monkey's output; nothing unless every line is there
// and well formed. A line printed twice counts as it was printed last.
std::optional<MonkeyFigures> ParseMonkeyOutput(std::string_view output);

}  // namespace bench
