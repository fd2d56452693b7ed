#include "bench/callgrind.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/measured_run.h"

namespace bench {

// The "totals:" line of the profile, or the older "summary:" line.
unsigned long long InstructionsInProfile(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  unsigned long long summary = 0;
  while (std::getline(in, line)) {
    if (line.rfind("totals:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10);
    if (line.rfind("summary:", 0) == 0) summary = std::strtoull(line.c_str() + 8, nullptr, 10);
  }
  return summary;
}

// The cost lines after the calls of the matching functions in the profile.
// Names are given once with their number, "(12) name", and later by the
// number alone.
unsigned long long InstructionsInCallsOf(const std::string& profile, const std::string& name) {
  std::ifstream in(profile);
  std::string line;
  std::map<std::string, bool> matches;  // function number -> whether its name holds `name`
  bool callee = false;                  // the last cfn= names a matching function
  bool costNext = false;                // the line after its calls= line
  unsigned long long total = 0;
  while (std::getline(in, line)) {
    if (costNext) {
      costNext = false;
      size_t space = line.rfind(' ');
      if (space != std::string::npos) total += std::strtoull(line.c_str() + space + 1, nullptr, 10);
      continue;
    }
    bool isCallee = line.rfind("cfn=", 0) == 0;
    if (isCallee || line.rfind("fn=", 0) == 0) {
      std::string rest = line.substr(isCallee ? 4 : 3);
      std::string number = rest.substr(0, rest.find(' '));
      if (rest.size() > number.size()) matches[number] = rest.find(name) != std::string::npos;
      if (isCallee) callee = matches[number];
      continue;
    }
    if (line.rfind("calls=", 0) == 0) costNext = callee;
  }
  return total;
}

std::optional<unsigned long long> CountInstructions(const CallgrindRun& run, std::string* error) {
  if (access(run.program.c_str(), X_OK) != 0) {
    *error = run.program + " is missing";
    return std::nullopt;
  }
  std::remove(run.profile.c_str());
  std::vector<std::string> argv = {"valgrind", "--tool=callgrind"};
  argv.insert(argv.end(), run.options.begin(), run.options.end());
  argv.push_back("--callgrind-out-file=" + run.profile);
  argv.push_back(run.program);
  argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());

  RunOptions options;
  options.environment = run.environment;
  options.outputFile = run.log;
  options.timeoutSeconds = 600;
  if (!RunMeasured(argv, options, error)) {
    *error += " (see " + run.log + ")";
    return std::nullopt;
  }
  unsigned long long total = InstructionsInProfile(run.profile);
  if (total == 0) {
    *error = "callgrind counted nothing (see " + run.profile + ")";
    return std::nullopt;
  }
  return total;
}

}  // namespace bench
