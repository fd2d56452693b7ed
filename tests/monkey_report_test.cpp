// The benchmark's reading of the monkey's last lines.
#include <gtest/gtest.h>

#include <string>

#include "bench/monkey_report.h"

namespace {

using bench::ParseMonkeyOutput;

// The end of a monkey run as it prints it, with a line of its own before.
const char kSample[] =
    "monkey: seed 1\n"
    "monkey: events 1000000, seconds 41.5, events_per_second 24096.4\n"
    "monkey: resident_kib 6120 6184\n"
    "monkey: warm_resident_kib 6176 at_event 100004\n"
    "monkey: windows 9 9\n"
    "monkey: gdi_objects 31 32\n"
    "monkey: device_contexts 2 2\n";

// The figures of the resident and GDI lines differ before and after (6120 and 6184, 31 and 32), so
// a parser that swapped the two would be caught there. The seed line in front is no figure and has
// to be passed over.
TEST(MonkeyReport, ReadsEveryFigureOfTheSample) {
  std::optional<bench::MonkeyFigures> figures = ParseMonkeyOutput(kSample);
  // The fatal check ends the test here on a refusal, since the lines below dereference the
  // optional.
  ASSERT_TRUE(figures);
  EXPECT_EQ(figures->events, 1000000);
  EXPECT_DOUBLE_EQ(figures->seconds, 41.5);
  EXPECT_DOUBLE_EQ(figures->eventsPerSecond, 24096.4);
  EXPECT_EQ(figures->residentKiB.before, 6120);
  EXPECT_EQ(figures->residentKiB.after, 6184);
  EXPECT_EQ(figures->warmResidentKiB, 6176);
  EXPECT_EQ(figures->warmAtEvent, 100004);
  EXPECT_EQ(figures->windows.before, 9);
  EXPECT_EQ(figures->windows.after, 9);
  EXPECT_EQ(figures->gdiObjects.before, 31);
  EXPECT_EQ(figures->gdiObjects.after, 32);
  EXPECT_EQ(figures->deviceContexts.before, 2);
  EXPECT_EQ(figures->deviceContexts.after, 2);
}

TEST(MonkeyReport, TheLastOfALinePrintedTwiceCounts) {
  // The added line follows the complete sample, so the output holds "windows 9 9" and then
  // "windows 9 12". A parser that kept the first match would answer 9 for the second number, one
  // that lets later lines overwrite answers 12.
  std::string output = std::string(kSample) + "monkey: windows 9 12\n";
  std::optional<bench::MonkeyFigures> figures = ParseMonkeyOutput(output);
  ASSERT_TRUE(figures);
  EXPECT_EQ(figures->windows.after, 12);
}

// Output that lacks a line or holds a malformed one gives no figures.
TEST(MonkeyReport, RefusesOutputWithoutEveryWellFormedLine) {
  // Each case but the last spoils one line of an otherwise good sample, so a refusal can be put
  // down to that line. The last one swaps the entire sample for an empty string.
  const struct {
    const char* name;
    const char* line;         // a line of the sample, from its start to its newline
    const char* replacement;  // what takes its place
  } cases[] = {
      {"no rate", "monkey: events 1000000, seconds 41.5, events_per_second 24096.4\n", ""},
      {"no memory", "monkey: resident_kib 6120 6184\n", ""},
      {"no warm memory", "monkey: warm_resident_kib 6176 at_event 100004\n", ""},
      {"warm memory without its event", "monkey: warm_resident_kib 6176 at_event 100004\n",
       "monkey: warm_resident_kib 6176\n"},
      {"no windows", "monkey: windows 9 9\n", ""},
      {"no GDI objects", "monkey: gdi_objects 31 32\n", ""},
      {"no device contexts", "monkey: device_contexts 2 2\n", ""},
      {"one number", "monkey: resident_kib 6120 6184\n", "monkey: resident_kib 6120\n"},
      {"three numbers", "monkey: windows 9 9\n", "monkey: windows 9 9 9\n"},
      {"a word", "monkey: gdi_objects 31 32\n", "monkey: gdi_objects many 32\n"},
      {"a rate cut short", "monkey: events 1000000, seconds 41.5, events_per_second 24096.4\n",
       "monkey: events 1000000, seconds 41.5\n"},
      {"nothing at all", kSample, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output = kSample;
    size_t at = output.find(c.line);
    // A case whose text no longer matches the sample stops the test here; without this, replace
    // would be given npos and throw.
    ASSERT_NE(at, std::string::npos) << c.line;
    // The matched text includes its newline, so an empty replacement removes the line without
    // leaving a blank one.
    output.replace(at, std::string(c.line).size(), c.replacement);
    EXPECT_FALSE(ParseMonkeyOutput(output));
  }
}

}  // namespace
