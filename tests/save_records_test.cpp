// The save records (kernel/save_records.h): their readers, whole and
// damaged; the start's recovery from them and its lines
// (kernel/interrupted_saves.h); and the records a save keeps while it runs.
#include "kernel/save_records.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <sys/file.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/files.h"
#include "kernel/interrupted_saves.h"
#include "support/file_fixtures.h"

namespace {

using namespace file_fixtures;

std::string U32(uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A record built by hand, sealed with zlib's checksum: what the readers
// must take, or refuse for its fields alone.
std::string Sealed(const std::string& body) {
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return body + U32(static_cast<uint32_t>(crc));
}

std::string BackupBody(const std::string& target, const std::string& old, uint32_t version = 1) {
  return std::string("TARNELB\n") + U32(version) + U32(static_cast<uint32_t>(target.size())) + target +
         U32(static_cast<uint32_t>(old.size())) + old;
}

std::string TemporaryBody(const std::vector<std::string>& paths) {
  std::string body = std::string("TARNELT\n") + U32(1) + U32(static_cast<uint32_t>(paths.size()));
  for (const std::string& path : paths) body += U32(static_cast<uint32_t>(path.size())) + path;
  return body;
}

bool Decodes(const std::string& bytes) {
  return kernel::DecodeBackupRecord(bytes).has_value() || kernel::DecodeTemporaryRecord(bytes).has_value();
}

TEST(SaveRecords, TheChecksumIsZlibsCrc32) {
  const std::string inputs[] = {"", "a", "123456789", std::string(1000, '\xFF'),
                                std::string("\0\x01\x80", 3)};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.size());
    EXPECT_EQ(kernel::Crc32(input),
              crc32(0, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
  }
}

TEST(SaveRecords, WholeRecordsReadBackAsWritten) {
  const kernel::BackupRecord backups[] = {
      {"/home/u/round.txt", "old bytes\r\n"},
      {"/r", ""},
      {"/tmp/ラウンド.txt", std::string("\0\xFF\x01 binary", 10)},
      {"/" + std::string(kernel::kMaxRecordedPathBytes - 2, 'p'), std::string(70000, 'o')},
  };
  for (const kernel::BackupRecord& backup : backups) {
    SCOPED_TRACE(backup.target.substr(0, 40));
    const std::string bytes = kernel::EncodeBackupRecord(backup);
    EXPECT_EQ(bytes, Sealed(BackupBody(backup.target, backup.oldBytes)));
    const std::optional<kernel::BackupRecord> read = kernel::DecodeBackupRecord(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->target, backup.target);
    EXPECT_EQ(read->oldBytes, backup.oldBytes);
    EXPECT_FALSE(kernel::DecodeTemporaryRecord(bytes));  // the other kind's magic
  }
  const std::vector<std::string> lists[] = {
      {"/a/.round.txt.Ab3dE9"},
      {"/a/.x.000000", "/b/.y.zzzzzz", "/c/.z.AAAAAA"},
      std::vector<std::string>(kernel::kMaxRecordedTemporaries, "/t/.f.abcdef"),
  };
  for (const std::vector<std::string>& paths : lists) {
    SCOPED_TRACE(paths.size());
    const std::string bytes = kernel::EncodeTemporaryRecord(paths);
    EXPECT_EQ(bytes, Sealed(TemporaryBody(paths)));
    EXPECT_EQ(kernel::DecodeTemporaryRecord(bytes), paths);
    EXPECT_FALSE(kernel::DecodeBackupRecord(bytes));
  }
}

// Every cut and every changed byte of a whole record is refused, and so is
// each field out of range under a checksum that matches.
TEST(SaveRecords, DamagedRecordsAreRefused) {
  const std::string wholeRecords[] = {
      kernel::EncodeBackupRecord({"/home/u/round.txt", "the old round\r\n"}),
      kernel::EncodeTemporaryRecord({"/home/u/.round.txt.Ab3dE9", "/x/.y.123456"}),
  };
  for (const std::string& whole : wholeRecords) {
    ASSERT_TRUE(Decodes(whole));
    for (size_t length = 0; length < whole.size(); ++length) {
      SCOPED_TRACE("cut to " + std::to_string(length));
      EXPECT_FALSE(Decodes(whole.substr(0, length)));
    }
    for (size_t at = 0; at < whole.size(); ++at) {
      SCOPED_TRACE("byte " + std::to_string(at) + " changed");
      std::string damaged = whole;
      damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
      EXPECT_FALSE(Decodes(damaged));
    }
    EXPECT_FALSE(Decodes(whole + '\0'));
  }

  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string path = "/home/u/round.txt";
  const Case cases[] = {
      {"another version", Sealed(BackupBody(path, "old", 2))},
      {"a relative path", Sealed(BackupBody("home/u/round.txt", "old"))},
      {"an empty path", Sealed(BackupBody("", "old"))},
      {"a zero byte in the path", Sealed(BackupBody(std::string("/a\0b", 4), "old"))},
      {"a path too long", Sealed(BackupBody("/" + std::string(kernel::kMaxRecordedPathBytes - 1, 'p'), ""))},
      {"a byte after the old bytes", Sealed(BackupBody(path, "old") + "x")},
      {"old bytes longer than the record",
       Sealed(std::string("TARNELB\n") + U32(1) + U32(static_cast<uint32_t>(path.size())) + path + U32(4) +
              "old")},
      {"old bytes over the limit",
       Sealed(std::string("TARNELB\n") + U32(1) + U32(static_cast<uint32_t>(path.size())) + path +
              U32(static_cast<uint32_t>(kernel::kMaxBackupBytes + 1)))},
      {"path length past the end", Sealed(std::string("TARNELB\n") + U32(1) + U32(0xFFFFFFFFu) + "/x")},
      {"no temporary file", Sealed(TemporaryBody({}))},
      {"too many temporary files",
       Sealed(TemporaryBody(std::vector<std::string>(kernel::kMaxRecordedTemporaries + 1, "/t/.f.abcdef")))},
      {"a relative temporary file", Sealed(TemporaryBody({"/a/.b.123456", ".b.123456"}))},
      {"a byte after the temporary files", Sealed(TemporaryBody({"/a/.b.123456"}) + "x")},
      {"a count past the files",
       Sealed(std::string("TARNELT\n") + U32(1) + U32(2) + U32(12) + "/a/.b.123456")},
      {"another magic", Sealed("TARNELJ\n" + BackupBody(path, "old").substr(8))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Decodes(c.bytes));
  }
}

// The state folder of a test's own, as XDG_STATE_HOME/tarnel, with the
// variable put back at the end; the records' state starts afresh.
class StateFolder {
 public:
  StateFolder() : path_(root_ / "tarnel") {
    const char* old = std::getenv("XDG_STATE_HOME");
    if (old) old_ = old;
    setenv("XDG_STATE_HOME", root_.path().c_str(), 1);
  }
  ~StateFolder() {
    if (old_)
      setenv("XDG_STATE_HOME", old_->c_str(), 1);
    else
      unsetenv("XDG_STATE_HOME");
    kernel::SetSaveRecords(kernel::SaveRecords::kNotStarted, {}, 0);
    kernel::FailTemporaryFilesWith(0);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const TestFolder& root() const { return root_; }

 private:
  TestFolder root_;
  std::string path_;
  std::optional<std::string> old_;
};

// The recovery's lines.
std::string Recover() {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* lines = open_memstream(&text, &size);
  kernel::RecoverInterruptedSaves(lines);
  std::fclose(lines);
  std::string out(text, size);
  std::free(text);
  return out;
}

size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// What the start finds and what it leaves: the target, the state folder's
// names, the user's folder's names, and its one line for each thing done.
TEST(SaveRecovery, PutsBackRemovesAndMovesAside) {
  enum class Found { kBackup, kDamagedBackup, kBackupLink, kTemporaries, kDamagedTemporaries, kPartials };
  struct Case {
    const char* name;
    Found found;
    std::string target;              // the target's bytes after the start
    std::vector<std::string> state;  // the state folder's names after it (an aside name by its start)
    std::vector<std::string> user;   // the user's folder's names after it
    std::vector<std::string> lines;  // what each line says, in order
  };
  const std::string old = "the old round, longer than the new one\r\n";
  const std::string half = "the new round\r\nlonger than the new one\r\n";
  const Case cases[] = {
      {"a whole backup puts the old bytes back",
       Found::kBackup,
       old,
       {"lock"},
       {".round.txt.Ab3dE9", "round.txt"},
       {"did not finish: its old content is back"}},
      {"a damaged backup is moved aside",
       Found::kDamagedBackup,
       half,
       {"lock", "save-backup.damaged-"},
       {".round.txt.Ab3dE9", "round.txt"},
       {"is no whole copy"}},
      {"a link at the backup's name is moved aside, not followed",
       Found::kBackupLink,
       half,
       {"lock", "save-backup.damaged-"},
       {".round.txt.Ab3dE9", "round.txt"},
       {"is no whole copy"}},
      {"recorded temporary files go, and only those",
       Found::kTemporaries,
       half,
       {"lock"},
       {".round.txt.Ab3dE9", ".round.txt.Link99", "round.txt"},
       {"removed", "removed"}},
      {"a damaged record of temporary files is moved aside, its files stay",
       Found::kDamagedTemporaries,
       half,
       {"lock", "save-temporary.damaged-"},
       {".round.txt.Ab3dE9", ".round.txt.Link99", ".round.txt.Rec001", ".round.txt.Rec002", "round.txt"},
       {"is no whole record"}},
      {"half-written records are dropped without a word",
       Found::kPartials,
       half,
       {"lock"},
       {".round.txt.Ab3dE9", "round.txt"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateFolder state;
    TestFolder user;
    const std::string target = user / "round.txt";
    WriteDirectly(target, half);
    WriteDirectly(user / ".round.txt.Ab3dE9", "a file of the pattern nobody recorded");
    ASSERT_EQ(kernel::MakePrivateFolders(state.path()), 0);
    const std::string backup = kernel::EncodeBackupRecord({target, old});
    switch (c.found) {
      case Found::kBackup: WriteDirectly(state / "save-backup", backup); break;
      case Found::kDamagedBackup:
        WriteDirectly(state / "save-backup", backup.substr(0, backup.size() - 1));
        break;
      case Found::kBackupLink:
        WriteDirectly(state.root() / "elsewhere", backup);
        ASSERT_EQ(symlink((state.root() / "elsewhere").c_str(), (state / "save-backup").c_str()), 0);
        break;
      case Found::kTemporaries:
      case Found::kDamagedTemporaries: {
        WriteDirectly(user / ".round.txt.Rec001", "a recorded temporary file");
        WriteDirectly(user / ".round.txt.Rec002", "another");
        ASSERT_EQ(symlink(target.c_str(), (user / ".round.txt.Link99").c_str()), 0);
        const std::string record =
            kernel::EncodeTemporaryRecord({user / ".round.txt.Rec001", user / ".round.txt.Gone00",
                                           user / ".round.txt.Link99", user / ".round.txt.Rec002"});
        WriteDirectly(state / "save-temporary",
                      c.found == Found::kTemporaries ? record : record.substr(0, record.size() - 2));
        break;
      }
      case Found::kPartials:
        WriteDirectly(state / "save-backup.partial", backup.substr(0, 20));
        WriteDirectly(state / "save-temporary.partial", "TARNELT\n");
        break;
    }
    const std::vector<std::string> before = Listing(state.path());

    const std::string lines = Recover();

    EXPECT_EQ(ReadBytes(target), c.target);
    EXPECT_EQ(Listing(user.path().string()), c.user);
    const std::vector<std::string> after = Listing(state.path());
    ASSERT_EQ(after.size(), c.state.size()) << ::testing::PrintToString(after);
    for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(StartsWith(after[i], c.state[i])) << after[i];
    // A record moved aside keeps its bytes.
    for (const std::string& name : after) {
      if (name.find(".damaged-") == std::string::npos) continue;
      const std::string original = name.substr(0, name.find(".damaged-"));
      EXPECT_EQ(std::count(before.begin(), before.end(), original), 1);
      if (c.found != Found::kBackupLink) {
        EXPECT_TRUE(ReadBytes(state / name)) << name;
      }
      struct stat status = {};
      ASSERT_EQ(lstat((state / name).c_str(), &status), 0);
      EXPECT_EQ(S_ISLNK(status.st_mode), c.found == Found::kBackupLink);
      EXPECT_NE(lines.find(state / name), std::string::npos) << lines;
    }
    ASSERT_EQ(LineCount(lines), c.lines.size()) << lines;
    size_t at = 0;
    for (const std::string& said : c.lines) {
      const size_t end = lines.find('\n', at);
      const std::string line = lines.substr(at, end - at);
      EXPECT_TRUE(StartsWith(line, "tarnel: ")) << line;
      EXPECT_NE(line.find(said), std::string::npos) << line;
      at = end + 1;
    }
    if (c.found == Found::kBackup) {
      EXPECT_NE(lines.find(target), std::string::npos) << lines;
    }
    if (c.found == Found::kTemporaries) {
      EXPECT_NE(lines.find(user / ".round.txt.Rec001"), std::string::npos) << lines;
      EXPECT_NE(lines.find(user / ".round.txt.Rec002"), std::string::npos) << lines;
    }
    EXPECT_EQ(kernel::SaveRecordsState(), kernel::SaveRecords::kKept);
  }
}

// A damaged backup found at two starts in the same second is moved aside
// twice, the second time under a name of its own.
TEST(SaveRecovery, NoRecordMovedAsideTakesTheNameOfAnEarlierOne) {
  StateFolder state;
  ASSERT_EQ(kernel::MakePrivateFolders(state.path()), 0);
  std::vector<std::string> asides;
  for (const std::string damaged : {"first", "second", "third"}) {
    WriteDirectly(state / "save-backup", damaged);
    Recover();
    for (const std::string& name : Listing(state.path()))
      if (std::find(asides.begin(), asides.end(), name) == asides.end() && name != "lock")
        asides.push_back(name);
    ASSERT_EQ(asides.size(), damaged == "first" ? 1u : damaged == "second" ? 2u : 3u);
    EXPECT_EQ(ReadBytes(state / asides.back()), damaged);
  }
  EXPECT_EQ(ReadBytes(state / asides.front()), "first");
}

// A copy that cannot take the lock leaves every record as it is, says
// nothing, and keeps no record of its own saves.
TEST(SaveRecovery, ACopyWithoutTheLockTouchesNothing) {
  StateFolder state;
  TestFolder user;
  ASSERT_EQ(kernel::MakePrivateFolders(state.path()), 0);
  const std::string target = user / "round.txt";
  WriteDirectly(target, "half");
  WriteDirectly(state / "save-backup", kernel::EncodeBackupRecord({target, "old"}));
  // flock locks belong to an open file, so this one is another owner even
  // in the same process.
  const int other = open((state / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  EXPECT_EQ(Recover(), "");
  EXPECT_EQ(kernel::SaveRecordsState(), kernel::SaveRecords::kOtherOwner);
  EXPECT_EQ(ReadBytes(target), "half");
  const std::vector<std::string> untouched = {"lock", "save-backup"};
  EXPECT_EQ(Listing(state.path()), untouched);

  kernel::FailTemporaryFilesWith(EACCES);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(SaveThroughPlatform(target, "new"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(ReadBytes(state / "save-backup"), kernel::EncodeBackupRecord({target, "old"}));
  close(other);
}

// What a save writes through: the file named, relative to the current
// folder, or through a link, which the record follows to the file written.
struct SavedTarget {
  const char* name;
  std::string given;     // as the program names it
  std::string recorded;  // as the records name it
};

std::vector<SavedTarget> SavedTargets(const TestFolder& user) {
  return {
      {"an absolute path", user / "round.txt", user / "round.txt"},
      {"a relative path", "round.txt", user / "round.txt"},
      {"through a link", user / "link.txt", user / "round.txt"},
  };
}

class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& path) : old_(fs::current_path()) { fs::current_path(path); }
  ~CurrentFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// In place, the target keeps its old bytes until the close, while their
// copy is in the state folder; the close writes the new bytes and removes
// the copy.
TEST(SaveRecords, AnInPlaceSaveKeepsACopyUntilTheTargetIsWritten) {
  TestFolder user;
  for (const SavedTarget& t : SavedTargets(user)) {
    SCOPED_TRACE(t.name);
    StateFolder state;
    WriteDirectly(user / "round.txt", "the old round, longer than the new one");
    fs::remove(user / "link.txt");
    fs::create_symlink("round.txt", user / "link.txt");
    CurrentFolder inUserFolder(user.path().string());
    EXPECT_EQ(Recover(), "");
    kernel::FailTemporaryFilesWith(EACCES);

    HANDLE file = CreateForWriting(t.given);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    for (const std::string piece : {"the new ", "round"}) {
      DWORD written = 0;
      EXPECT_TRUE(WriteFile(file, piece.data(), static_cast<DWORD>(piece.size()), &written, NULL));
      EXPECT_EQ(ReadBytes(user / "round.txt"), "the old round, longer than the new one");
    }
    const std::optional<std::string> record = ReadBytes(state / "save-backup");
    ASSERT_TRUE(record);
    const std::optional<kernel::BackupRecord> backup = kernel::DecodeBackupRecord(*record);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->target, t.recorded);
    EXPECT_EQ(backup->oldBytes, "the old round, longer than the new one");
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(ReadBytes(user / "round.txt"), "the new round");
    EXPECT_EQ(Listing(state.path()), std::vector<std::string>{"lock"});
    EXPECT_EQ(Listing(user.path().string()), (std::vector<std::string>{"link.txt", "round.txt"}));
  }
}

// New bytes that fail or are given up never reach the target, and their
// copy goes all the same.
TEST(SaveRecords, AFailedInPlaceSaveLeavesNoCopy) {
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped" : "a write fails");
    StateFolder state;
    TestFolder user;
    WriteDirectly(user / "round.txt", "old");
    Recover();
    kernel::FailTemporaryFilesWith(EACCES);
    HANDLE file = CreateForWriting(user / "round.txt");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "new", 3, &written, NULL));
    if (dropped) {
      FILE_DISPOSITION_INFO drop = {TRUE};
      EXPECT_TRUE(SetFileInformationByHandle(file, FileDispositionInfo, &drop, sizeof drop));
    } else {
      kernel::FailFileWritesWith(ENOSPC);
      EXPECT_FALSE(WriteFile(file, "more", 4, &written, NULL));
      kernel::FailFileWritesWith(0);
    }
    EXPECT_TRUE(ReadBytes(state / "save-backup"));
    EXPECT_EQ(CloseHandle(file), dropped);
    EXPECT_EQ(ReadBytes(user / "round.txt"), "old");
    EXPECT_EQ(Listing(state.path()), std::vector<std::string>{"lock"});
  }
}

// A save by rename records its temporary file, which exists, while it
// runs, and not after.
TEST(SaveRecords, ATemporaryFileIsRecordedWhileItExists) {
  TestFolder user;
  for (const SavedTarget& t : SavedTargets(user)) {
    for (const bool dropped : {false, true}) {
      SCOPED_TRACE(std::string(t.name) + (dropped ? ", dropped" : ""));
      StateFolder state;
      WriteDirectly(user / "round.txt", "old");
      fs::remove(user / "link.txt");
      fs::create_symlink("round.txt", user / "link.txt");
      CurrentFolder inUserFolder(user.path().string());
      Recover();
      HANDLE file = CreateForWriting(t.given);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      EXPECT_TRUE(WriteFile(file, "new", 3, &written, NULL));
      const std::optional<std::string> record = ReadBytes(state / "save-temporary");
      ASSERT_TRUE(record);
      const std::optional<std::vector<std::string>> paths = kernel::DecodeTemporaryRecord(*record);
      ASSERT_TRUE(paths);
      ASSERT_EQ(paths->size(), 1u);
      const std::vector<std::string> during = Listing(user.path().string());
      ASSERT_EQ(during.size(), 3u);
      EXPECT_EQ(paths->front(), user / during[0]);
      EXPECT_TRUE(StartsWith(during[0], ".round.txt.")) << during[0];
      if (dropped) {
        FILE_DISPOSITION_INFO drop = {TRUE};
        EXPECT_TRUE(SetFileInformationByHandle(file, FileDispositionInfo, &drop, sizeof drop));
      }
      EXPECT_TRUE(CloseHandle(file));
      EXPECT_EQ(ReadBytes(user / "round.txt"), dropped ? "old" : "new");
      EXPECT_EQ(Listing(state.path()), std::vector<std::string>{"lock"});
      EXPECT_EQ(Listing(user.path().string()), (std::vector<std::string>{"link.txt", "round.txt"}));
    }
  }
}

// A file of the state folder's own (the program's state) is written by
// rename without a record of its temporary file; what a kill left of such
// files, and only that, goes at the next start.
TEST(SaveRecords, TheStateFoldersOwnFilesNeedNoRecord) {
  StateFolder state;
  Recover();
  HANDLE file = CreateForWriting(state / "journal");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "state", 5, &written, NULL));
  const std::vector<std::string> during = Listing(state.path());
  ASSERT_EQ(during.size(), 2u) << "the lock and the temporary file, and no record";
  EXPECT_TRUE(StartsWith(during[0], ".journal.")) << during[0];
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(Listing(state.path()), (std::vector<std::string>{"journal", "lock"}));

  // What a kill leaves: a temporary file of the shape the platform makes;
  // beside it, names of other shapes and a link of that shape, which stay.
  WriteDirectly(state / ".journal.Ab3xYz", "left by a kill");
  WriteDirectly(state / ".journal.no-tmp", "another shape: a sign among the letters");
  WriteDirectly(state / ".journal.Ab3", "too short");
  WriteDirectly(state / "elsewhere", "");
  fs::create_symlink(state / "elsewhere", state / ".link.Qw12Er");
  EXPECT_EQ(Recover(), "");
  EXPECT_EQ(Listing(state.path()), (std::vector<std::string>{".journal.Ab3", ".journal.no-tmp", ".link.Qw12Er",
                                                              "elsewhere", "journal", "lock"}));
}

// Where no copy can be made, an in-place save goes on as before and says
// so once in the run: a state folder that cannot be made, or a copy that
// cannot be written.
TEST(SaveRecords, ACopyThatCannotBeMadeIsToldOnce) {
  enum class Trouble { kNoFolder, kUnwritable };
  for (const Trouble trouble : {Trouble::kNoFolder, Trouble::kUnwritable}) {
    SCOPED_TRACE(trouble == Trouble::kNoFolder ? "no state folder" : "the copy cannot be written");
    StateFolder state;
    TestFolder user;
    if (trouble == Trouble::kNoFolder) WriteDirectly(state.path(), "a file where the folder should be");
    Recover();
    EXPECT_EQ(kernel::SaveRecordsState(),
              trouble == Trouble::kNoFolder ? kernel::SaveRecords::kNoFolder : kernel::SaveRecords::kKept);
    if (trouble == Trouble::kUnwritable) {
      ASSERT_TRUE(fs::create_directory(state / "save-backup.partial"));
    }
    kernel::FailTemporaryFilesWith(EACCES);
    WriteDirectly(user / "round.txt", "old");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(SaveThroughPlatform(user / "round.txt", "new"));
    EXPECT_TRUE(SaveThroughPlatform(user / "round.txt", "newer"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadBytes(user / "round.txt"), "newer");
    ASSERT_EQ(LineCount(said), 1u) << said;
    EXPECT_TRUE(StartsWith(said, "tarnel: cannot keep a copy of " + user / "round.txt")) << said;
  }
}

}  // namespace
