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

// The instructions counted in one profile, or in one part of it that a
// --dump-after or --dump-before wrote (PROFILE.1, PROFILE.2, ...; the
// rest of the run after the last part is in PROFILE): 0 when it counted
// none or is not there.
unsigned long long InstructionsInProfile(const std::string& profile);

// The instructions counted inside the calls of the functions whose name
// holds `name`, callees included.
unsigned long long InstructionsInCallsOf(const std::string& profile, const std::string& name);

}  // namespace bench
