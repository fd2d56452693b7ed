// CreateFileW, WriteFile and CloseHandle: the bytes, the replacement at the
// close, the files that cannot be made, the permissions, links and names
// (failures part way: file_failures_test.cpp). Each test works in a folder
// of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/codepage.h"
#include "kernel/errors.h"
#include "tests/support/file_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace file_fixtures;

TEST(Files, WrittenBytesAreTheFilesBytes) {
  // Each case lists the pieces handed to WriteFile in order; the finished file must equal them
  // joined. A case with no pieces still has to leave an empty file behind after the close.
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  };
  std::string large;
  // The value steps by 7 and gains one more every 251 bytes, so the pattern does not repeat every
  // 256. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 once cut to a char. A block written
  // twice or at the wrong offset therefore shows up in the comparison.
  for (int i = 0; i < (1 << 20); ++i) large += static_cast<char>(i * 7 + i / 251);
  // The s suffix keeps all three bytes of "a\0b"; a plain literal would end at the zero. The large
  // string is split into 1000, 500000 and 547576 bytes, which add up to the 1048576 it holds.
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
    // A name of its own for each case keeps the file new, which the ERROR_SUCCESS check below
    // depends on.
    const std::string path = folder / ("file" + std::to_string(index++) + ".txt");
    // Starting from some other error shows that the successful create clears the last error itself
    // and does not just leave it alone.
    SetLastError(ERROR_GEN_FAILURE);
    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // a new file
    std::string expected;
    for (const std::string& piece : c.pieces) {
      // The odd starting value makes the empty piece a real check: the call has to store 0, not
      // leave the variable as it was.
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
  // The create succeeds and still sets a last error, which is how a caller learns that the name
  // was already taken.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "new", 3, &written, NULL));

  // Bytes already written must stay out of sight under the real name until the close, so anyone
  // reading score.txt meanwhile still gets the whole old file.
  EXPECT_EQ(ReadBytes(path), "old bytes\n");
  const std::vector<std::string> during = Listing(folder.path());
  // This has to be an ASSERT, as the two entries are indexed below. The test counts on Listing
  // giving the name with the leading dot first.
  ASSERT_EQ(during.size(), 2u);
  const std::string& temporary = during[0];
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(temporary.rfind(".score.txt.", 0), 0u) << temporary;
  // The prefix ".score.txt." is 11 characters and the varying end is 6, so the whole name is 17
  // long.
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
  // Each entry here is a symbolic link named after an open descriptor and leading to what it has
  // open. That finds the temporary file's descriptor without asking the code under test for it.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The form with an error code keeps a descriptor that cannot be read from throwing; such an
    // entry is skipped. The folder is then compared as text, so folder.path() has to be spelled as
    // the system reports it.
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error || target.parent_path() != folder.path()) continue;
    ++found;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << target;
  }
  // Without this count the test would also pass if the loop had matched no descriptor at all.
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(CloseHandle(file));
}

// The folder is the one the name meant at the CreateFileW, even when the
// current folder changes before the close.
TEST(Files, RelativeNamesAreInTheCurrentFolder) {
  TestFolder folder;
  fs::create_directory(folder / "a");
  fs::create_directory(folder / "b");
  // The current folder belongs to the whole process, so it is kept here and put back before the
  // test ends.
  const fs::path before = fs::current_path();
  fs::current_path(folder / "a");
  HANDLE file = CreateForWriting(std::u16string(u"here.txt"));
  // The change falls between the create and the close on purpose. If the relative name were looked
  // up again at the close, the file would end up in b, which the last check expects to be empty.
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
  // The self-linking case expects the errno value itself, ELOOP, marked with kErrnoErrorFlag,
  // where the other rows expect a Windows error. The last name is one byte longer than NAME_MAX,
  // the shortest length that is too long.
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
  // An ordinary open of a pipe for writing waits until someone reads from it, so a create that
  // simply opened its target would hang here instead of failing.
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
  fs::create_symlink("loop", folder / "loop");
  // Taken once everything is in place and compared after every case, so a refused create that
  // leaves a temporary file or harms the old entries is caught at the case that did it.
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
  // The surrogate names carry the folder's path in front, so the lone surrogate is the one thing
  // wrong with them; it has no UTF-8 form and so no name on disk. The empty name goes in bare,
  // since with the prefix it would name the folder.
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
  // Dispositions run from 1 to 5, so 0 and 6 are invalid parameters, while OPEN_EXISTING is a real
  // one that is merely not supported. The CREATE_NEW rows add sharing or a template file, so they
  // say nothing about CREATE_NEW alone.
  const Case cases[] = {
      {"reading", GENERIC_READ, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, false, ERROR_NOT_SUPPORTED},
      {"reading and writing", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0, false, ERROR_NOT_SUPPORTED},
      {"no access", 0, 0, CREATE_ALWAYS, 0, false, ERROR_NOT_SUPPORTED},
      {"CREATE_NEW shared for reading", GENERIC_WRITE, 1, CREATE_NEW, 0, false, ERROR_NOT_SUPPORTED},
      {"CREATE_NEW from a template file", GENERIC_WRITE, 0, CREATE_NEW, 0, true, ERROR_NOT_SUPPORTED},
      {"OPEN_EXISTING", GENERIC_WRITE, 0, OPEN_EXISTING, 0, false, ERROR_NOT_SUPPORTED},
      {"no disposition", GENERIC_WRITE, 0, 0, 0, false, ERROR_INVALID_PARAMETER},
      {"a disposition beyond the last", GENERIC_WRITE, 0, 6, 0, false, ERROR_INVALID_PARAMETER},
      {"shared for reading", GENERIC_WRITE, 1, CREATE_ALWAYS, 0, false, ERROR_NOT_SUPPORTED},
      {"a read-only attribute", GENERIC_WRITE, 0, CREATE_ALWAYS, 0x1, false, ERROR_NOT_SUPPORTED},
      {"a template file", GENERIC_WRITE, 0, CREATE_ALWAYS, 0, true, ERROR_NOT_SUPPORTED},
  };
  TestFolder folder;
  const std::u16string name = Wide(folder / "score.txt");
  // A handle that is really open makes the template rows fail for having a template, not for a bad
  // handle. It stays open through the whole loop.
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
  // The template file has to be closed first, or its temporary file would be listed instead. The
  // missing score.txt then shows that none of the refused calls made anything.
  EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{"template.txt"});

  // No attributes count as normal ones, and security attributes are ignored.
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &security, CREATE_ALWAYS, 0, NULL);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  // Nothing was written between the create and the close, so the file exists and is empty.
  EXPECT_EQ(ReadBytes(folder / "score.txt"), "");
}

TEST(Files, NewFilesGetTheUmask) {
  struct Case {
    const char* name;
    mode_t umask;
    mode_t mode;
  };
  // The expected mode is 0666 without the bits of the umask: 027 takes the group's write bit and
  // all the bits of others, which leaves 0640.
  const Case cases[] = {
      {"027", 027, 0640},
      {"077", 077, 0600},
      {"002", 002, 0664},
      {"none", 0, 0666},
  };
  TestFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name must be new in each case, because a file that replaces another keeps the old mode
    // and the umask would not show.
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
  // Each old mode differs from what a new file would get under the same umask: 0644, 0666 and 0600
  // in turn. A save that treated the file as new would fail in every row.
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
    // chmod sets the bits exactly, whatever the umask, so the old mode is certain before the
    // case's own umask comes in.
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
  // The save runs as root, so a replacement left with its maker's owner would show 0 here.
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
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
  // A link's text is read from the folder the link is in: data/up.txt holds "../top.txt" and so
  // leads to top.txt beside data. In the linked folder case alias leads to data, then
  // data/link.txt to real.txt, giving data/real.txt.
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
    // The link is copied because the cases are const and "@" is replaced in place. With a folder
    // /t, "@/data/real.txt" becomes "/t/data/real.txt".
    for (Link link : c.links) {
      if (link.text[0] == '@') link.text.replace(0, 1, folder.path().string());
      fs::create_symlink(link.text, folder / link.path);
    }
    std::vector<std::string> expected = Tree(folder.path());

    ASSERT_TRUE(SaveThroughPlatform(folder / c.opened, "new"));
    EXPECT_EQ(ReadBytes(folder / c.target), "new");
    for (Link link : c.links) {
      if (link.text[0] == '@') link.text.replace(0, 1, folder.path().string());
      // Renaming the new file over the opened name would turn the link into a regular file, so
      // both the link and its text are checked, not just the bytes at the end.
      EXPECT_TRUE(fs::is_symlink(folder / link.path)) << link.path;
      EXPECT_EQ(fs::read_symlink(folder / link.path).string(), link.text) << link.path;
    }
    // Nothing else changed; in particular no temporary file is left.
    const std::string changed = c.target + " = ";
    // Drops the target's old line so the new one can take its place. A dangling link's target has
    // no old line, so nothing is dropped and the push below adds the new file. Ending the prefix
    // with " = " keeps longer names from matching.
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
  // The character takes three bytes in UTF-8. With a NAME_MAX of 255 that makes 85 characters
  // filling the limit exactly, with no room for the extra dots and letters of a temporary name.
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
    // Starts as true so that the conversion has to clear it. A dot, the name, another dot and six
    // letters leave 247 bytes for the name; cutting the kana there would keep 82 characters and
    // one stray byte of the next.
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
  // Opened and closed first, so the last case has a handle value that was good once. No other file
  // is opened afterwards that could be given the same value.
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
    // Reset between the two calls, so the close has to report the bad handle itself and cannot
    // pass on the error left by the write.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(c.handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  // The case with the closed handle tried to write "x"; the file it once stood for must still be
  // empty.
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
    // Set again for each case: a refused write has to store 0, so a caller who looks only at the
    // count does not take the bytes as written.
    written = 77;
    EXPECT_FALSE(WriteFile(file, c.buffer, c.count, c.counted ? &written : nullptr,
                           c.overlapped ? reinterpret_cast<LPOVERLAPPED>(overlapped) : nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    if (c.counted) {
      EXPECT_EQ(written, 0u);
    }
  }
  written = 77;
  // A null buffer is refused for 3 bytes but accepted for none, as there is nothing to read from
  // it.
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
  // The handle must not be null, since a null handle is refused as unknown elsewhere in these
  // tests.
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(first, "1a", 2, &written, NULL));
  EXPECT_TRUE(WriteFile(second, "2a", 2, &written, NULL));
  EXPECT_TRUE(WriteFile(first, "1b", 2, &written, NULL));
  EXPECT_TRUE(CloseHandle(second));
  // Written after the other file's close, to show that closing one handle leaves the other's file
  // and position alone.
  EXPECT_TRUE(WriteFile(first, "1c", 2, &written, NULL));
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_EQ(ReadBytes(folder / "first.txt"), "1a1b1c");
  EXPECT_EQ(ReadBytes(folder / "second.txt"), "2a");
}

}  // namespace
