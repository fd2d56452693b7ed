// The stamp the font cache keeps for each file it depends on, as the tests
// write it into a cache of their own making: the file's size and its
// modification time to the nanosecond, links followed; "missing" when the
// file cannot be seen.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace testing_support {

inline std::string StampOf(const std::string& path) {
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) return "missing";
  char text[80];
  std::snprintf(text, sizeof text, "%lld %lld.%09ld", static_cast<long long>(info.st_size),
                static_cast<long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec));
  return text;
}

}  // namespace testing_support
