// The benchmark's table: a row per figure with Tarnel's value, the floor
// measured in the same run, how the two compare, the goal and whether it
// was met. Rows are printed as they come and the whole table at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Row {
  std::string figure;
  std::string tarnel;
  std::string floor;
  std::string relation;  // a ratio or a difference to the floor
  std::string goal;
  std::string verdict;  // "met", "missed", "—", "not measured" or "skipped"
};

class Table {
 public:
  void Add(Row row);
  // A figure that could not be measured, with the reason printed now.
  void NotMeasured(const std::string& figure, const std::string& reason);
  // A figure left out because a tool it needs is not installed, with the
  // reason printed now: not a failure of the run.
  void Skipped(const std::string& figure, const std::string& reason);
  // Every row so far, in columns, with a header.
  void Print(std::FILE* out) const;
  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
};

// printf into a string.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);
const char* Verdict(bool met);
// Instructions with thousands separated: "1,234,567".
std::string Count(double value);
std::string Ratio(double tarnel, double floor);

inline constexpr const char* kNone = "—";

}  // namespace bench
