// Programs counted under callgrind, and what its profiles say.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct CallgrindRun {
  std::string program;
  std::vector<std::string> options;                // callgrind's, before the program
  std::vector<std::string> arguments;              // the program's
  std::map<std::string, std::string> environment;  // as RunOptions::environment
  std::string profile;                             // kept in the build folder for callgrind_annotate
  std::string log;                                 // valgrind's and the program's output
};

// The instructions callgrind counted over the run; nothing when the run
// failed or counted nothing, with the reason in `error`.
std::optional<unsigned long long> CountInstructions(const CallgrindRun& run, std::string* error);

// The instructions counted inside the calls of the functions whose name
// holds `name`, callees included.
unsigned long long InstructionsInCallsOf(const std::string& profile, const std::string& name);

}  // namespace bench
