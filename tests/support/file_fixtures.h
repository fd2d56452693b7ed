// Helpers of the file tests: a folder of the test's own, the platform's way
// of saving, a picture of a folder's files and bytes, and a body run in a
// child process that reports back.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/codepage.h"

namespace file_fixtures {

namespace fs = std::filesystem;

inline constexpr uid_t kNobody = 65534;

// A folder of the test's own, removed with everything in it at the end.
class TestFolder {
 public:
  TestFolder() {
    std::string pattern = (fs::temp_directory_path() / "files_test.XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    EXPECT_FALSE(path_.empty()) << "mkdtemp: " << std::strerror(errno);
  }
  ~TestFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Restores the process's umask at the end of the scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

inline std::u16string Wide(const std::string& utf8) { return kernel::ConvertFromUtf8(utf8); }

inline HANDLE CreateForWriting(const std::u16string& name) {
  return CreateFileW(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

inline HANDLE CreateForWriting(const std::string& path) { return CreateForWriting(Wide(path)); }

// Creates, writes and closes, the way the program saves; true when every
// call succeeded.
inline bool SaveThroughPlatform(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateForWriting(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
  return CloseHandle(file) && wrote && written == bytes.size();
}

inline void WriteDirectly(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

inline std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted, hidden ones included.
inline std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Everything under a folder, with each file's bytes: a picture to compare
// before and after a failure.
inline std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> lines;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = entry.path().lexically_relative(folder).string();
    if (!entry.is_symlink() && entry.is_regular_file()) line += " = " + ReadBytes(entry.path()).value_or("?");
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline mode_t ModeOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Runs `body` in a child process and answers what it reported, or nothing
// (with a failure) when the child did not finish normally. The child reports
// through a pipe and leaves at once, so GoogleTest never runs in it.
// In a child process: root gives up being root (as whom the file
// permissions would not hold) and becomes nobody. True when the process is
// not root afterwards.
inline bool StopBeingRoot() {
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
    return false;
  return geteuid() != 0;
}

template <typename Report>
std::optional<Report> RunInChild(const std::function<Report()>& body) {
  static_assert(std::is_trivially_copyable_v<Report>);
  int ends[2];
  if (pipe(ends) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return std::nullopt;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const Report report = body();
    const bool sent = write(ends[1], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    _exit(sent ? 0 : 1);
  }
  close(ends[1]);
  Report report{};
  const ssize_t got = child > 0 ? read(ends[0], &report, sizeof report) : -1;
  close(ends[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  EXPECT_GT(child, 0) << "fork: " << std::strerror(errno);
  EXPECT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status);
  if (child <= 0 || got != static_cast<ssize_t>(sizeof report) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child did not report";
    return std::nullopt;
  }
  return report;
}

}  // namespace file_fixtures
