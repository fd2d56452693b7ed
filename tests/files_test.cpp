// CreateFileW, WriteFile and CloseHandle: the bytes, the replacement at the
// close, the failures that leave everything as it was, the permissions,
// links and names. Each test works in a folder of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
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
#include "kernel/errors.h"
#include "kernel/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr uid_t kNobody = 65534;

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

std::u16string Wide(const std::string& utf8) { return kernel::ConvertFromUtf8(utf8); }

HANDLE CreateForWriting(const std::u16string& name) {
  return CreateFileW(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

HANDLE CreateForWriting(const std::string& path) { return CreateForWriting(Wide(path)); }

// Creates, writes and closes, the way the program saves; true when every
// call succeeded.
bool SaveThroughPlatform(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateForWriting(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
  return CloseHandle(file) && wrote && written == bytes.size();
}

void WriteDirectly(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted, hidden ones included.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Everything under a folder, with each file's bytes: a picture to compare
// before and after a failure.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> lines;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = entry.path().lexically_relative(folder).string();
    if (!entry.is_symlink() && entry.is_regular_file()) line += " = " + ReadBytes(entry.path()).value_or("?");
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

mode_t ModeOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Runs `body` in a child process and answers what it reported, or nothing
// (with a failure) when the child did not finish normally. The child reports
// through a pipe and leaves at once, so GoogleTest never runs in it.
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

TEST(Files, WrittenBytesAreTheFilesBytes) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  };
  std::string large;
  for (int i = 0; i < (1 << 20); ++i) large += static_cast<char>(i * 7 + i / 251);
  const Case cases[] = {
      {"no write at all", {}},
      {"one piece", {"Tarnel 1 2 3\r\n"}},
      {"zero bytes, an empty piece, high bytes", {"a\0b"s, "", "\xFF\xFE\x80"}},
      {"a megabyte in three pieces",
       {large.substr(0, 1000), large.substr(1000, 500000), large.substr(501000)}},
  };
  TestFolder folder;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / ("file" + std::to_string(index++) + ".txt");
    SetLastError(ERROR_GEN_FAILURE);
    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // a new file
    std::string expected;
    for (const std::string& piece : c.pieces) {
      DWORD written = 12345;
      EXPECT_TRUE(WriteFile(file, piece.data(), static_cast<DWORD>(piece.size()), &written, NULL));
      EXPECT_EQ(written, piece.size());
      expected += piece;
    }
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(ReadBytes(path), expected);
  }
}

TEST(Files, ReplacesTheOldFileOnlyAtTheClose) {
  TestFolder folder;
  const std::string path = folder / "score.txt";
  WriteDirectly(path, "old bytes\n");

  SetLastError(ERROR_SUCCESS);
  HANDLE file = CreateForWriting(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "new", 3, &written, NULL));

  EXPECT_EQ(ReadBytes(path), "old bytes\n");
  const std::vector<std::string> during = Listing(folder.path());
  ASSERT_EQ(during.size(), 2u);
  const std::string& temporary = during[0];
  EXPECT_EQ(temporary.rfind(".score.txt.", 0), 0u) << temporary;
  EXPECT_EQ(temporary.size(), ".score.txt.XXXXXX"s.size()) << temporary;
  EXPECT_EQ(during[1], "score.txt");
  EXPECT_EQ(ReadBytes(folder / temporary), "new");

  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{"score.txt"});
}

// The program opens no other program, but nothing it writes should leak
// into one that a library might start.
TEST(Files, TheTemporaryFileIsNotInherited) {
  TestFolder folder;
  HANDLE file = CreateForWriting(folder / "score.txt");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  int found = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error || target.parent_path() != folder.path()) continue;
    ++found;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << target;
  }
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(CloseHandle(file));
}

// The folder is the one the name meant at the CreateFileW, even when the
// current folder changes before the close.
TEST(Files, RelativeNamesAreInTheCurrentFolder) {
  TestFolder folder;
  fs::create_directory(folder / "a");
  fs::create_directory(folder / "b");
  const fs::path before = fs::current_path();
  fs::current_path(folder / "a");
  HANDLE file = CreateForWriting(std::u16string(u"here.txt"));
  fs::current_path(folder / "b");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "here", 4, &written, NULL));
  EXPECT_TRUE(CloseHandle(file));
  fs::current_path(before);

  EXPECT_EQ(ReadBytes(folder / "a/here.txt"), "here");
  EXPECT_EQ(Listing(folder / "b"), std::vector<std::string>{});
}

TEST(Files, CreateFailsWhenTheTargetCannotBeMade) {
  struct Case {
    const char* name;
    std::string path;  // in the test's folder
    DWORD error;
  };
  const Case cases[] = {
      {"a path under a regular file", "file.txt/new.txt", ERROR_PATH_NOT_FOUND},
      {"a missing folder", "missing/new.txt", ERROR_PATH_NOT_FOUND},
      {"the target is a folder", "sub", ERROR_ACCESS_DENIED},
      {"the target is a folder, with a slash", "sub/", ERROR_ACCESS_DENIED},
      {"the target is the folder itself", ".", ERROR_ACCESS_DENIED},
      {"a link to a folder", "link-to-sub", ERROR_ACCESS_DENIED},
      {"a pipe", "pipe", ERROR_ACCESS_DENIED},
      {"a link that leads to itself", "loop", kernel::kErrnoErrorFlag | ELOOP},
      {"a name longer than the folder takes", std::string(NAME_MAX + 1, 'x'), ERROR_INVALID_NAME},
  };
  TestFolder folder;
  WriteDirectly(folder / "file.txt", "kept");
  fs::create_directory(folder / "sub");
  WriteDirectly(folder / "sub/inside.txt", "kept too");
  fs::create_directory_symlink("sub", folder / "link-to-sub");
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
  fs::create_symlink("loop", folder / "loop");
  const std::vector<std::string> before = Tree(folder.path());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateForWriting(folder / c.path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(Tree(folder.path()), before);
  }
}

TEST(Files, CreateRefusesNamesItCannotUse) {
  struct Case {
    const char* name;
    std::u16string fileName;  // after the folder's name
    DWORD error;
  };
  TestFolder folder;
  const std::u16string prefix = Wide(folder.path().string() + "/");
  const Case cases[] = {
      {"an empty name", u"", ERROR_PATH_NOT_FOUND},
      {"a lone high surrogate", prefix + u"score\xD800.txt", ERROR_INVALID_NAME},
      {"a lone low surrogate", prefix + u"\xDC00", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateForWriting(c.fileName), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{});
  }
}

TEST(Files, CreateRefusesOtherForms) {
  struct Case {
    const char* name;
    DWORD access;
    DWORD shareMode;
    DWORD disposition;
    DWORD flags;
    bool templateFile;
    DWORD error;
  };
  const Case cases[] = {
      {"reading", GENERIC_READ, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, false, ERROR_NOT_SUPPORTED},
      {"reading and writing", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0, false, ERROR_NOT_SUPPORTED},
      {"no access", 0, 0, CREATE_ALWAYS, 0, false, ERROR_NOT_SUPPORTED},
      {"CREATE_NEW", GENERIC_WRITE, 0, CREATE_NEW, 0, false, ERROR_NOT_SUPPORTED},
      {"OPEN_EXISTING", GENERIC_WRITE, 0, OPEN_EXISTING, 0, false, ERROR_NOT_SUPPORTED},
      {"no disposition", GENERIC_WRITE, 0, 0, 0, false, ERROR_INVALID_PARAMETER},
      {"a disposition beyond the last", GENERIC_WRITE, 0, 6, 0, false, ERROR_INVALID_PARAMETER},
      {"shared for reading", GENERIC_WRITE, 1, CREATE_ALWAYS, 0, false, ERROR_NOT_SUPPORTED},
      {"a read-only attribute", GENERIC_WRITE, 0, CREATE_ALWAYS, 0x1, false, ERROR_NOT_SUPPORTED},
      {"a template file", GENERIC_WRITE, 0, CREATE_ALWAYS, 0, true, ERROR_NOT_SUPPORTED},
  };
  TestFolder folder;
  const std::u16string name = Wide(folder / "score.txt");
  HANDLE someFile = CreateForWriting(folder / "template.txt");
  ASSERT_NE(someFile, INVALID_HANDLE_VALUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateFileW(name.c_str(), c.access, c.shareMode, NULL, c.disposition, c.flags,
                          c.templateFile ? someFile : NULL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateFileW(NULL, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseHandle(someFile));
  EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{"template.txt"});

  // No attributes count as normal ones, and security attributes are ignored.
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &security, CREATE_ALWAYS, 0, NULL);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadBytes(folder / "score.txt"), "");
}

struct FailedWriteReport {
  BOOL wrote;
  DWORD written;
  DWORD writeError;
  BOOL wroteAfter;  // once the limit is lifted again
  DWORD writtenAfter;
  DWORD writeAfterError;
  BOOL closed;
  DWORD closeError;
};

// The file size limit makes the write stop part way, as a full disk would.
// The child leaves SIGXFSZ at its default: the platform must keep it from
// killing the process.
TEST(Files, AFailedWriteKeepsTheOldFile) {
  constexpr rlim_t kLimit = 4096;
  TestFolder folder;
  const std::string path = folder / "score.txt";
  std::string old;
  for (int i = 0; i < 10000; ++i) old += static_cast<char>('a' + i % 26);
  WriteDirectly(path, old);
  const std::string bytes(2 * kLimit, 'N');

  std::optional<FailedWriteReport> report = RunInChild<FailedWriteReport>([&] {
    FailedWriteReport r = {};
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit = {};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t hard = limit.rlim_max;
    limit.rlim_cur = kLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
    HANDLE file = CreateForWriting(path);
    if (file == INVALID_HANDLE_VALUE) return r;
    r.wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &r.written, NULL);
    r.writeError = GetLastError();
    limit.rlim_cur = hard;
    setrlimit(RLIMIT_FSIZE, &limit);
    r.writtenAfter = 99;
    r.wroteAfter = WriteFile(file, "x", 1, &r.writtenAfter, NULL);
    r.writeAfterError = GetLastError();
    r.closed = CloseHandle(file);
    r.closeError = GetLastError();
    return r;
  });
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->wrote);
  EXPECT_EQ(report->written, kLimit);  // the bytes below the limit went
  EXPECT_EQ(report->writeError, ERROR_FILE_TOO_LARGE);
  EXPECT_FALSE(report->wroteAfter);
  EXPECT_EQ(report->writtenAfter, 0u);
  EXPECT_EQ(report->writeAfterError, ERROR_FILE_TOO_LARGE);
  EXPECT_FALSE(report->closed);
  EXPECT_EQ(report->closeError, ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{"score.txt"});
}

// When the rename cannot be done (here the target has become a folder) the
// close fails and the temporary file goes.
TEST(Files, AFailedRenameLeavesNoTemporaryFile) {
  TestFolder folder;
  HANDLE file = CreateForWriting(folder / "score.txt");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "new", 3, &written, NULL));
  fs::create_directory(folder / "score.txt");
  WriteDirectly(folder / "score.txt/inside.txt", "kept");
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Tree(folder.path()), (std::vector<std::string>{"score.txt", "score.txt/inside.txt = kept"}));
}

TEST(Files, NewFilesGetTheUmask) {
  struct Case {
    const char* name;
    mode_t umask;
    mode_t mode;
  };
  const Case cases[] = {
      {"027", 027, 0640},
      {"077", 077, 0600},
      {"002", 002, 0664},
      {"none", 0, 0666},
  };
  TestFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / (std::string("umask") + c.name);
    ScopedUmask mask(c.umask);
    ASSERT_TRUE(SaveThroughPlatform(path, "new"));
    EXPECT_EQ(ModeOf(path), c.mode);
  }
}

TEST(Files, ReplacingKeepsTheOldMode) {
  struct Case {
    const char* name;
    mode_t oldMode;
    mode_t umask;
  };
  const Case cases[] = {
      {"0604 under umask 022", 0604, 022},
      {"0600 under no umask", 0600, 0},
      {"0755 under umask 077", 0755, 077},
  };
  TestFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / "score.txt";
    WriteDirectly(path, "old");
    ASSERT_EQ(chmod(path.c_str(), c.oldMode), 0);
    ScopedUmask mask(c.umask);
    ASSERT_TRUE(SaveThroughPlatform(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ModeOf(path), c.oldMode);
  }
}

TEST(Files, ReplacingKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TestFolder folder;
  const std::string path = folder / "score.txt";
  WriteDirectly(path, "old");
  ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  ASSERT_TRUE(SaveThroughPlatform(path, "new"));
  struct stat status = {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
}

struct DeniedReport {
  bool isNobody;
  DWORD lockedFolderError;
  DWORD protectedFileError;
  BOOL savedInOpenFolder;  // the control: nobody can reach the folders
};

// A folder without write permission and a write-protected file refuse the
// new file. Root may write anywhere, so as root the child becomes nobody.
TEST(Files, RefusedWhereTheUserMayNotWrite) {
  TestFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  fs::create_directory(folder / "locked");
  WriteDirectly(folder / "locked/score.txt", "old");
  fs::create_directory(folder / "open");
  WriteDirectly(folder / "open/protected.txt", "old");
  ASSERT_EQ(chmod((folder / "locked").c_str(), 0555), 0);
  ASSERT_EQ(chmod((folder / "open").c_str(), 0777), 0);
  ASSERT_EQ(chmod((folder / "open/protected.txt").c_str(), 0444), 0);

  std::optional<DeniedReport> report = RunInChild<DeniedReport>([&] {
    DeniedReport r = {};
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      return r;
    r.isNobody = geteuid() != 0;
    SetLastError(ERROR_SUCCESS);
    if (CreateForWriting(folder / "locked/new.txt") == INVALID_HANDLE_VALUE)
      r.lockedFolderError = GetLastError();
    SetLastError(ERROR_SUCCESS);
    if (CreateForWriting(folder / "open/protected.txt") == INVALID_HANDLE_VALUE)
      r.protectedFileError = GetLastError();
    r.savedInOpenFolder = SaveThroughPlatform(folder / "open/new.txt", "new");
    return r;
  });
  ASSERT_TRUE(report);
  if (!report->isNobody) GTEST_SKIP() << "the child could not stop being root";
  EXPECT_TRUE(report->savedInOpenFolder);
  EXPECT_EQ(report->lockedFolderError, ERROR_ACCESS_DENIED);
  EXPECT_EQ(report->protectedFileError, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Tree(folder.path()),
            (std::vector<std::string>{"locked", "locked/score.txt = old", "open", "open/new.txt = new",
                                      "open/protected.txt = old"}));
  chmod((folder / "locked").c_str(), 0755);
}

TEST(Files, WritesThroughSymbolicLinks) {
  struct Link {
    std::string path;
    std::string text;  // "@" stands for the test's folder
  };
  struct Case {
    const char* name;
    std::vector<Link> links;
    std::string opened;  // the name handed to CreateFileW
    std::string target;  // the file that gets the bytes
  };
  const Case cases[] = {
      {"a relative link", {{"link.txt", "data/real.txt"}}, "link.txt", "data/real.txt"},
      {"an absolute link", {{"link.txt", "@/data/real.txt"}}, "link.txt", "data/real.txt"},
      {"a link to a link",
       {{"link.txt", "data/real.txt"}, {"link2.txt", "link.txt"}},
       "link2.txt",
       "data/real.txt"},
      {"a link read from its own folder", {{"data/up.txt", "../top.txt"}}, "data/up.txt", "top.txt"},
      {"a link through a linked folder",
       {{"alias", "data"}, {"data/link.txt", "real.txt"}},
       "alias/link.txt",
       "data/real.txt"},
      {"a dangling link makes its target", {{"link.txt", "data/new.txt"}}, "link.txt", "data/new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    fs::create_directory(folder / "data");
    WriteDirectly(folder / "data/real.txt", "old");
    WriteDirectly(folder / "top.txt", "old");
    for (Link link : c.links) {
      if (link.text[0] == '@') link.text.replace(0, 1, folder.path().string());
      fs::create_symlink(link.text, folder / link.path);
    }
    std::vector<std::string> expected = Tree(folder.path());

    ASSERT_TRUE(SaveThroughPlatform(folder / c.opened, "new"));
    EXPECT_EQ(ReadBytes(folder / c.target), "new");
    for (Link link : c.links) {
      if (link.text[0] == '@') link.text.replace(0, 1, folder.path().string());
      EXPECT_TRUE(fs::is_symlink(folder / link.path)) << link.path;
      EXPECT_EQ(fs::read_symlink(folder / link.path).string(), link.text) << link.path;
    }
    // Nothing else changed; in particular no temporary file is left.
    const std::string changed = c.target + " = ";
    std::erase_if(expected, [&](const std::string& line) { return line.rfind(changed, 0) == 0; });
    expected.push_back(changed + "new");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(folder.path()), expected);
  }
}

// Names are UTF-8 on disk. A name as long as the folder takes still gets
// its temporary file, its name cut at a whole character.
TEST(Files, NamesAreUtf8OnDisk) {
  struct Case {
    const char* name;
    std::string onDisk;
  };
  std::string longKana;
  for (int i = 0; i < NAME_MAX / 3; ++i) longKana += "ア";
  const Case cases[] = {
      {"a Japanese name", "スコア 山田.txt"},
      {"a name of the longest length", std::string(NAME_MAX, 'x')},
      {"a Japanese name of the longest length", longKana},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    HANDLE file = CreateForWriting(folder.path().string() + "/" + c.onDisk);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<std::string> during = Listing(folder.path());
    ASSERT_EQ(during.size(), 1u);
    bool malformed = true;
    kernel::ConvertFromUtf8(during[0], &malformed);
    EXPECT_FALSE(malformed) << "the temporary file's name is whole characters";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "new", 3, &written, NULL));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{c.onDisk});
    EXPECT_EQ(ReadBytes(folder / c.onDisk), "new");
  }
}

TEST(Files, UnknownHandlesAreRefused) {
  TestFolder folder;
  HANDLE closed = CreateForWriting(folder / "closed.txt");
  ASSERT_NE(closed, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(closed));
  struct Case {
    const char* name;
    HANDLE handle;
  };
  const Case cases[] = {
      {"null", nullptr},
      {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
      {"standard output's descriptor", reinterpret_cast<HANDLE>(static_cast<intptr_t>(STDOUT_FILENO))},
      {"made up", reinterpret_cast<HANDLE>(0x1234)},
      {"already closed", closed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    DWORD written = 77;
    EXPECT_FALSE(WriteFile(c.handle, "x", 1, &written, NULL));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(c.handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(ReadBytes(folder / "closed.txt"), "");
}

// Refused arguments write nothing and leave the file good for the rest.
TEST(Files, WriteFileRefusesBadArguments) {
  TestFolder folder;
  HANDLE file = CreateForWriting(folder / "score.txt");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "ok", 2, &written, NULL));

  struct Case {
    const char* name;
    const void* buffer;
    DWORD count;
    bool counted;
    bool overlapped;
    DWORD error;
  };
  const Case cases[] = {
      {"a null buffer", nullptr, 3, true, false, ERROR_INVALID_PARAMETER},
      {"no count of bytes written", "abc", 3, false, false, ERROR_INVALID_PARAMETER},
      {"an overlapped write", "abc", 3, true, true, ERROR_NOT_SUPPORTED},
  };
  char overlapped[64] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    written = 77;
    EXPECT_FALSE(WriteFile(file, c.buffer, c.count, c.counted ? &written : nullptr,
                           c.overlapped ? reinterpret_cast<LPOVERLAPPED>(overlapped) : nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    if (c.counted) {
      EXPECT_EQ(written, 0u);
    }
  }
  written = 77;
  EXPECT_TRUE(WriteFile(file, nullptr, 0, &written, NULL));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadBytes(folder / "score.txt"), "ok");
}

TEST(Files, TwoFilesAtOnce) {
  TestFolder folder;
  HANDLE first = CreateForWriting(folder / "first.txt");
  HANDLE second = CreateForWriting(folder / "second.txt");
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(first, "1a", 2, &written, NULL));
  EXPECT_TRUE(WriteFile(second, "2a", 2, &written, NULL));
  EXPECT_TRUE(WriteFile(first, "1b", 2, &written, NULL));
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_TRUE(WriteFile(first, "1c", 2, &written, NULL));
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_EQ(ReadBytes(folder / "first.txt"), "1a1b1c");
  EXPECT_EQ(ReadBytes(folder / "second.txt"), "2a");
}

}  // namespace
