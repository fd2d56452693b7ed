/*
 * Collects the benchmark's figures as rows of ready-made text and sets them out as an aligned
 * table. Adding a row prints it to stdout at once and keeps it, so progress shows before Print
 * writes the kept rows to a stream of the caller's choice. Callers build the cells beforehand with
 * the formatting helpers at the end; the table itself compares and computes no figures.
 */
#include "bench/report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

namespace bench {

namespace {

// The columns a text takes: UTF-8 continuation bytes take none.
size_t Columns(const std::string& text) {
  // The dash of kNone is three bytes, E2 80 94; the last two match the mask, so it counts as one
  // column and its cell is padded correctly.
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void Cell(std::FILE* out, const std::string& text, size_t width, bool last) {
  std::fputs(text.c_str(), out);
  if (last) return;
  for (size_t n = Columns(text); n < width; ++n) std::fputc(' ', out);
  std::fputs(" | ", out);
}

}  // namespace

void Table::Add(Row row) {
  std::printf("bench: %s: %s, floor %s, %s (goal %s, %s)\n", row.figure.c_str(), row.tarnel.c_str(),
              row.floor.c_str(), row.relation.c_str(), row.goal.c_str(), row.verdict.c_str());
  // The move comes after the printing, which still reads the row's strings.
  rows_.push_back(std::move(row));
}

void Table::NotMeasured(const std::string& figure, const std::string& reason) {
  std::printf("bench: %s not measured: %s\n", figure.c_str(), reason.c_str());
  rows_.push_back({figure, "not measured", kNone, kNone, kNone, "not measured"});
}

void Table::Skipped(const std::string& figure, const std::string& reason) {
  std::printf("bench: %s skipped: %s\n", figure.c_str(), reason.c_str());
  rows_.push_back({figure, "skipped", kNone, kNone, kNone, "skipped"});
}

void Table::Print(std::FILE* out) const {
  const Row header = {"figure", "Tarnel", "floor", "ratio / difference", "goal", "met"};
  std::vector<Row> all = {header};
  all.insert(all.end(), rows_.begin(), rows_.end());
  size_t widths[6] = {};
  // The header takes part, so a heading wider than its values still fits.
  for (const Row& row : all) {
    const std::string* cells[6] = {&row.figure,   &row.tarnel, &row.floor,
                                   &row.relation, &row.goal,   &row.verdict};
    for (int i = 0; i < 6; ++i) widths[i] = std::max(widths[i], Columns(*cells[i]));
  }
  size_t total = 0;
  for (size_t width : widths) total += width + 3;
  // Cell writes a separator of three columns after each cell but the last, hence one fewer than
  // the sum counted.
  std::string rule(total - 3, '-');
  for (size_t i = 0; i < all.size(); ++i) {
    const Row& row = all[i];
    const std::string* cells[6] = {&row.figure,   &row.tarnel, &row.floor,
                                   &row.relation, &row.goal,   &row.verdict};
    for (int c = 0; c < 6; ++c) Cell(out, *cells[c], widths[c], c == 5);
    std::fputc('\n', out);
    if (i == 0) std::fprintf(out, "%s\n", rule.c_str());
  }
}

std::string Format(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

const char* Verdict(bool met) { return met ? "met" : "missed"; }

std::string Count(double value) {
  std::string digits = Format("%.0f", std::fabs(value));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1234567 gets one at i = 1 (six
    // left) and at i = 4 (three left). The sign is added afterwards, or -123456 would become
    // "-,123,456".
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string Ratio(double tarnel, double floor) {
  // A floor of zero or less gives the dash instead of a division.
  return floor > 0 ? Format("%.2f", tarnel / floor) : std::string(kNone);
}

}  // namespace bench
