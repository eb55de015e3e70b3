// Tests for the file layer on real files in a scratch directory: the run-time
// error numbers of failed opens and deletes, the creating modes, where
// appending begins, random access to a file that may only be read, closing,
// and the whole-file replacement. The case-insensitive resolution of the
// paths the program forms has its tests in path_resolver_test.cc.
#include "files/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix_platform.h"
#include "rules/run_error.h"
#include "testing/error_of.h"
#include "testing/faulty_file_system.h"
#include "testing/files_fixture.h"
#include "testing/non_regular_file.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr char kZ = 0x1A;  // Ctrl-Z

// The error `f` raises, with its path; number 0 when it returns normally.
RunError Caught(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e;
  }
  return RunError(0);
}

bool RunningAsRoot() { return ::geteuid() == 0; }

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The real file system, except that opening one path for writing is refused
// as a read-only file's would be, whoever runs the test.
class RefusingFileSystem : public FileSystem {
 public:
  explicit RefusingFileSystem(std::string refused) : refused_(std::move(refused)) {}
  int Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) override {
    if (kind != OpenKind::kReadOnly && path == refused_) return EACCES;
    return real_.Open(path, kind, out);
  }
  int Remove(const std::string& path) override { return real_.Remove(path); }
  int Rename(const std::string& from, const std::string& to) override { return real_.Rename(from, to); }
  int SyncDirectory(const std::string& dir) override { return real_.SyncDirectory(dir); }
  int List(const std::string& dir, std::vector<std::string>* names) override { return real_.List(dir, names); }
  int Stat(const std::string& path, FileInfo* info) override { return real_.Stat(path, info); }
  int StatNoFollow(const std::string& path, FileInfo* info) override { return real_.StatNoFollow(path, info); }
  std::string FinalTarget(const std::string& path) override { return real_.FinalTarget(path); }
  int RandomBytes(unsigned char* out, size_t size) override { return real_.RandomBytes(out, size); }
  int ChangeDirectory(const std::string& dir) override { return real_.ChangeDirectory(dir); }
  int CurrentDirectory(std::string* out) override { return real_.CurrentDirectory(out); }
  int CheckWritable(const std::string& path) override { return real_.CheckWritable(path); }
  int LockDirectory(const std::string& dir, LockKind kind, int64_t* wait_ms,
                    std::unique_ptr<DirectoryLock>* out) override {
    return real_.LockDirectory(dir, kind, wait_ms, out);
  }
  int LookUpName(const std::string& path) override { return real_.LookUpName(path); }

 private:
  std::string refused_;
  PosixFileSystem real_;
};

using FilesTest = FilesFixture;

TEST(FilesErrorMappingTest, MapsSystemErrorsOntoRunTimeErrors) {
  constexpr FileAccess kRead = FileAccess::kReading;
  constexpr FileAccess kWrite = FileAccess::kWriting;
  constexpr FileAccess kCreate = FileAccess::kCreating;
  struct Case {
    int err;
    FileAccess access;
    int expected;
  };
  const Case kCases[] = {
      {ENOENT, kRead, kFileNotFound},
      {ENOENT, kCreate, kPathNotFound},  // a creating open misses only a directory
      {ENOENT, kWrite, kPathNotFound},
      {ENOTDIR, kRead, kPathNotFound},
      {ENOTDIR, kCreate, kPathNotFound},
      {EACCES, kRead, kPathFileAccessError},
      {EPERM, kCreate, kPathFileAccessError},
      {EROFS, kWrite, kPathFileAccessError},
      {EISDIR, kRead, kPathFileAccessError},
      {ETXTBSY, kCreate, kPathFileAccessError},
      {EEXIST, kCreate, kPathFileAccessError},
      {EAGAIN, kRead, kPermissionDenied},
      {EMFILE, kRead, kTooManyFiles},
      {ENFILE, kCreate, kTooManyFiles},
      {ENOSPC, kWrite, kDiskFull},
      {EDQUOT, kWrite, kDiskFull},
      {EFBIG, kWrite, kDiskFull},
      {EIO, kRead, kDeviceIoError},
      {ENAMETOOLONG, kRead, kBadFileName},
      {ENOMEM, kRead, kOutOfMemory},
      {ENXIO, kRead, kDiskNotReady},
      {ENODEV, kCreate, kDiskNotReady},
      {EINVAL, kRead, kDeviceIoError},  // anything else
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "errno " << c.err << " access " << static_cast<int>(c.access));
    EXPECT_EQ(ErrorNumberForErrno(c.err, c.access), c.expected);
  }
}

TEST_F(FilesTest, OpenForReadingReportsWhatIsMissing) {
  WriteFile("mail/bb1.msg", "x");
  MakeDir("sub");
  struct Case {
    std::string path;
    int error;
  };
  const Case kCases[] = {
      {"MISSING.TXT", kFileNotFound},
      {"mail/missing.msg", kFileNotFound},
      {"MAIL\\MISSING.MSG", kFileNotFound},
      {"nodir/x.txt", kPathNotFound},
      {"NODIR\\X.TXT", kPathNotFound},
      {"mail/bb1.msg/x", kPathNotFound},  // a file where a directory should be
      {"sub", kPathFileAccessError},       // a directory is no file
      {"", kBadFileName},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const RunError e = Caught([&] { files_.OpenForReading(kMainChannel, c.path); });
    EXPECT_EQ(e.number, c.error);
    EXPECT_EQ(e.path, c.path);  // the path as formed, not as resolved
  }
}

TEST_F(FilesTest, CreatingModesCreateMissingFilesButNotDirectories) {
  struct Mode {
    const char* name;
    std::function<void(Files&, const std::string&)> open_and_write;
  };
  const Mode kModes[] = {
      {"appending", [](Files& f, const std::string& p) { f.OpenForAppending(5, p); f.Write(5, "new"); }},
      {"random access", [](Files& f, const std::string& p) { f.OpenForRandomAccess(5, p); f.WriteAt(5, 0, "new"); }},
  };
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    const std::string name = std::string(m.name).substr(0, 3) + ".txt";
    EXPECT_EQ(ErrorOf([&] { m.open_and_write(files_, name); }), 0);
    files_.CloseAll();
    EXPECT_EQ(ReadFile(name), "new");

    const RunError e = Caught([&] { m.open_and_write(files_, "nodir/" + name); });
    EXPECT_EQ(e.number, kPathNotFound);
    EXPECT_EQ(e.path, "nodir/" + name);
    EXPECT_FALSE(Exists("nodir"));
  }
}

TEST_F(FilesTest, PathEndingInASeparatorNamesADirectoryInEveryMode) {
  // A missing one is a missing directory on the way, as it is for reading;
  // a creating open once called it a directory in the file's place (75).
  MakeDir("mail");
  struct Case {
    std::string path;
    int error;
  };
  const Case kCases[] = {
      {"NODIR\\", kPathNotFound},
      {"nodir/", kPathNotFound},
      {"mail/nodir/", kPathNotFound},
      {"MAIL\\", kPathFileAccessError},  // there, and no file
  };
  const std::function<void(const std::string&)> kModes[] = {
      [this](const std::string& p) { files_.OpenForReading(kMainChannel, p); },
      [this](const std::string& p) { files_.OpenForAppending(kMainChannel, p); },
      [this](const std::string& p) { files_.OpenForRandomAccess(kMainChannel, p); },
      [this](const std::string& p) { files_.OpenForAppendAndRead(kMainChannel, p); },
  };
  for (const Case& c : kCases) {
    for (size_t m = 0; m < std::size(kModes); ++m) {
      SCOPED_TRACE(c.path + " in mode " + std::to_string(m));
      const RunError e = Caught([&] { kModes[m](c.path); });
      EXPECT_EQ(e.number, c.error);
      EXPECT_EQ(e.path, c.path);
    }
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"mail"}));
}

TEST_F(FilesTest, AppendingWritesOverATrailingCtrlZRunOnly) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // once "XY" is written
  };
  const Case kCases[] = {
      {"empty file", "", "XY"},
      {"plain end", "AB", "ABXY"},
      {"one Ctrl-Z", "AB\x1a", "ABXY"},
      {"only a Ctrl-Z", "\x1a", "XY"},
      {"two Ctrl-Z", "AB\x1a\x1a", "ABXY"},
      {"run longer than the text: never shortened", "AB\x1a\x1a\x1a", "ABXY\x1a"},
      {"Ctrl-Z followed by text is kept", "A\x1a" "B", "A\x1a" "BXY"},
      {"only the trailing Ctrl-Z is written over", "A\x1a" "B\x1a", "A\x1a" "BXY"},
      {"Ctrl-Z in the last byte of a long file", std::string(200, 'a') + kZ, std::string(200, 'a') + "XY"},
      // Of a longer run, only the part within the last 128 bytes.
      {"run longer than 128 bytes", std::string(100, 'a') + std::string(150, kZ),
       std::string(100, 'a') + std::string(22, kZ) + "XY" + std::string(126, kZ)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteFile("app.txt", c.before);
    files_.OpenForAppending(kReportChannel, "app.txt");
    files_.Write(kReportChannel, "XY");
    files_.CloseAll();
    EXPECT_EQ(ReadFile("app.txt"), c.after);
  }
}

TEST_F(FilesTest, AppendingWithoutWritingLeavesAFileAsItIs) {
  WriteFile("BADWORD.LST", "word\r\n\x1a");
  files_.OpenForAppending(kMainChannel, "BADWORD.LST");
  files_.Close(kMainChannel);
  EXPECT_EQ(ReadFile("BADWORD.LST"), "word\r\n\x1a");

  files_.OpenForAppending(kMainChannel, "NEW.LST");
  files_.Close(kMainChannel);
  ASSERT_TRUE(Exists("NEW.LST"));
  EXPECT_EQ(ReadFile("NEW.LST"), "");
}

TEST_F(FilesTest, SuccessiveAppendsFollowEachOther) {
  WriteFile("HOLD.OUT", "head\r\n\x1a");
  files_.OpenForAppending(kReportChannel, "HOLD.OUT");
  files_.Write(kReportChannel, "one\r\n");
  files_.Write(kReportChannel, "two\r\n");
  files_.Close(kReportChannel);
  files_.OpenForAppending(kReportChannel, "HOLD.OUT");
  files_.Write(kReportChannel, "three\r\n");
  files_.Close(kReportChannel);
  EXPECT_EQ(ReadFile("HOLD.OUT"), "head\r\none\r\ntwo\r\nthree\r\n");
}

TEST_F(FilesTest, RandomAccessReadsAndWritesInPlace) {
  WriteFile("msgs.dat", "0123456789");
  files_.OpenForRandomAccess(kMainChannel, "msgs.dat");
  EXPECT_FALSE(files_.IsReadOnly(kMainChannel));
  EXPECT_EQ(files_.Length(kMainChannel), 10u);
  files_.WriteAt(kMainChannel, 3, "ab");
  char buf[8] = {};
  EXPECT_EQ(files_.ReadAt(kMainChannel, 2, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "2ab5");
  EXPECT_EQ(files_.ReadAt(kMainChannel, 8, buf, 8), 2u);  // fewer only at the end
  files_.CloseAll();
  EXPECT_EQ(ReadFile("msgs.dat"), "012ab56789");
}

// A file that may only be read is opened for reading; writing to it is 75.
void ExpectReadOnlyRandomAccess(Files& files, const std::function<std::string()>& content) {
  ASSERT_EQ(ErrorOf([&] { files.OpenForRandomAccess(kMainChannel, "RO.DAT"); }), 0);
  EXPECT_TRUE(files.IsReadOnly(kMainChannel));
  char buf[3] = {};
  EXPECT_EQ(files.ReadAt(kMainChannel, 2, buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "234");
  const RunError e = Caught([&] { files.WriteAt(kMainChannel, 0, "xx"); });
  EXPECT_EQ(e.number, kPathFileAccessError);
  EXPECT_EQ(e.path, "RO.DAT");
  files.CloseAll();
  EXPECT_EQ(content(), "0123456789");
}

TEST_F(FilesTest, RandomAccessToAReadOnlyFileReadsAndRefusesWrites) {
  if (RunningAsRoot()) GTEST_SKIP() << "root may write a file without write permission";
  WriteFile("ro.dat", "0123456789");
  SetMode("ro.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ExpectReadOnlyRandomAccess(files_, [&] { return ReadFile("ro.dat"); });
}

TEST_F(FilesTest, RandomAccessFallsBackToReadingWhenWritingIsRefused) {
  WriteFile("ro.dat", "0123456789");
  RefusingFileSystem refusing("ro.dat");
  Files files(refusing);
  ExpectReadOnlyRandomAccess(files, [&] { return ReadFile("ro.dat"); });
}

// Opening for update answers "not there" as a value, so that a caller
// learns a file is missing without catching error 53; every other failure
// is raised, and nothing is created.
TEST_F(FilesTest, UpdateAnswersAMissingFileAndRaisesEveryOtherFailure) {
  WriteFile("there.txt", "abc");
  WriteFile("ro.dat", "0123456789");
  MakeDir("adir");
  EXPECT_TRUE(files_.OpenForUpdateIfPresent(kMainChannel, "THERE.TXT"));
  EXPECT_EQ(files_.Length(kMainChannel), 3u);
  EXPECT_FALSE(files_.OpenForUpdateIfPresent(kMainChannel, "missing.txt"));
  EXPECT_EQ(ErrorOf([&] { files_.Length(kMainChannel); }), kBadFileNameOrNumber);  // the channel was closed

  RefusingFileSystem refusing("ro.dat");
  Files files(refusing);
  struct Case {
    std::string path;
    int error;
  };
  const Case kCases[] = {
      {"nodir/missing.txt", kPathNotFound},
      {"adir", kPathFileAccessError},
      {"ro.dat", kPathFileAccessError},
      {"", kBadFileName},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ErrorOf([&] { files.OpenForUpdateIfPresent(kMainChannel, c.path); }), c.error);
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"adir", "ro.dat", "there.txt"}));
}

TEST_F(FilesTest, SyncOfADeviceThatRefusesItIsNoError) {
  // The null device cannot be synced (EINVAL) and holds nothing to make
  // durable. A node of the scratch directory's own, never the system's.
  if (!RunningAsRoot()) GTEST_SKIP() << "a device node of its own needs root (mknod)";
  ASSERT_TRUE(MakeNonRegularFile(dir() + "/null", fs::file_type::character));
  files_.OpenForAppending(kMainChannel, "null");
  files_.Write(kMainChannel, "an entry\r\n");
  EXPECT_EQ(ErrorOf([&] { files_.Sync(kMainChannel); }), 0);
  files_.CloseAll();
}

TEST_F(FilesTest, DeleteRemovesTheFileOrReportsWhatIsMissing) {
  WriteFile("hold.out", "x");
  files_.Delete("HOLD.OUT");
  EXPECT_FALSE(Exists("hold.out"));

  struct Case {
    std::string path;
    int error;
  };
  const Case kCases[] = {
      {"HOLD.OUT", kFileNotFound},
      {"nodir/HOLD.OUT", kPathNotFound},
      {"", kBadFileName},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const RunError e = Caught([&] { files_.Delete(c.path); });
    EXPECT_EQ(e.number, c.error);
    EXPECT_EQ(e.path, c.path);
  }
}

TEST_F(FilesTest, CloseAllClosesEveryChannel) {
  WriteFile("PARMS.BB", "x\r\n");
  const int before = OpenDescriptors();
  files_.OpenForReading(kMainChannel, "PARMS.BB");
  files_.OpenForAppending(kTextChannel, "BB1.MSG");
  files_.OpenForAppending(kReportChannel, "HOLD.OUT");
  files_.Write(kReportChannel, "report");
  EXPECT_EQ(OpenDescriptors(), before + 3);

  files_.CloseAll();
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(ReadFile("HOLD.OUT"), "report");
  for (const int channel : {kMainChannel, kTextChannel, kReportChannel}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(ErrorOf([&] { files_.Length(channel); }), kBadFileNameOrNumber);
  }
  // Closing what is closed, or was never open, does nothing.
  EXPECT_EQ(ErrorOf([&] { files_.Close(kMainChannel); }), 0);
  EXPECT_EQ(ErrorOf([&] { files_.Close(3); }), 0);
  EXPECT_EQ(ErrorOf([&] { files_.CloseAll(); }), 0);
}

TEST_F(FilesTest, FilesInADirectoryPutInPlaceOfAnotherAreFound) {
  // Files are opened relative to a kept descriptor of their directory; a
  // directory the path no longer leads to must not hide the new one's files.
  WriteFile("mail/BB1.MSG", "old one");
  const std::string mail = dir() + "/mail/";
  EXPECT_EQ(ErrorOf([&] { files_.OpenForAppendAndRead(kTextChannel, mail + "BB1.MSG"); }), 0);
  files_.CloseAll();
  fs::rename(fs::path(dir()) / "mail", fs::path(dir()) / "mail.old");
  WriteFile("mail/BB2.MSG", "new two");
  TextReader* reader = nullptr;
  EXPECT_EQ(ErrorOf([&] { reader = &files_.OpenForReading(kMainChannel, mail + "BB2.MSG"); }), 0);
  EXPECT_EQ(reader->ReadLine(), "new two");
  files_.CloseAll();
  // A file created there goes to the new directory too.
  fs::remove_all(fs::path(dir()) / "mail.old");
  EXPECT_EQ(ErrorOf([&] { files_.OpenForAppendAndRead(kTextChannel, mail + "BB3.MSG"); }), 0);
  files_.CloseAll();
  EXPECT_TRUE(Exists("mail/BB3.MSG"));
}

TEST_F(FilesTest, OpeningAChannelClosesWhatItHeld) {
  WriteFile("a.txt", "A\r\n");
  WriteFile("b.txt", "B\r\n");
  const int before = OpenDescriptors();
  files_.OpenForReading(kMainChannel, "a.txt");
  TextReader& reader = files_.OpenForReading(kMainChannel, "b.txt");
  EXPECT_EQ(OpenDescriptors(), before + 1);
  EXPECT_EQ(reader.ReadLine(), "B");
  files_.CloseAll();
}

TEST_F(FilesTest, ReplaceWholeReplacesContentAndKeepsPermissionBits) {
  WriteFile("tarvex/hold.001", "an old content that is longer than the new one\r\n");
  SetMode("tarvex/hold.001", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_exec);
  const uint32_t mode = ModeOf("tarvex/hold.001");

  files_.ReplaceWhole("TARVEX/HOLD.001", "new\r\n");
  EXPECT_EQ(ReadFile("tarvex/hold.001"), "new\r\n");
  EXPECT_EQ(ModeOf("tarvex/hold.001"), mode);
  EXPECT_EQ(Entries("tarvex"), (std::vector<std::string>{"hold.001"}));  // no temporary left
}

TEST_F(FilesTest, ReplaceWholeKeepsASymlinkALink) {
  WriteFile("real/hold.001", "old\r\n");
  MakeDir("tarvex");
  fs::create_symlink(fs::path(dir()) / "real/hold.001", fs::path(dir()) / "tarvex/hold.001");

  files_.ReplaceWhole("tarvex/hold.001", "new\r\n");
  EXPECT_TRUE(fs::is_symlink(fs::path(dir()) / "tarvex/hold.001"));
  EXPECT_EQ(ReadFile("real/hold.001"), "new\r\n");
  EXPECT_EQ(Entries("real"), (std::vector<std::string>{"hold.001"}));
  EXPECT_EQ(Entries("tarvex"), (std::vector<std::string>{"hold.001"}));
}

// What stands at a path, as lstat sees it: the type of a device, a FIFO or a
// socket must survive a replacement that is refused.
fs::file_type TypeAt(const std::string& path) { return fs::symlink_status(path).type(); }

TEST_F(FilesTest, ReplaceWholeReplacesOnlyARegularFile) {
  // A device node of the scratch directory's own (never the system's), a
  // FIFO and a socket, in the file's place or at the end of its link.
  for (const NonRegularFileCase& c : NonRegularFileCases()) {
    SCOPED_TRACE(c.name);
    ClearScratch();
    MakeDir("tarvex");
    const std::string node = dir() + (c.through_link ? "/node" : "/tarvex/hold.001.bak");
    if (c.type == fs::file_type::character && !RunningAsRoot()) {
      GTEST_SKIP() << "a device node of its own needs root (mknod)";
    }
    ASSERT_TRUE(MakeNonRegularFile(node, c.type));
    if (c.through_link) fs::create_symlink(node, fs::path(dir()) / "tarvex/hold.001.bak");
    const RunError e = Caught([&] { files_.ReplaceWhole("tarvex/hold.001.bak", "the sysop's criteria\r\n"); });
    EXPECT_EQ(e.number, kPathFileAccessError);
    EXPECT_EQ(ErrorLine(e, e.path), "tarvex: tarvex/hold.001.bak: cannot rewrite what is not a regular file: "
                                    "Path/File access error (error 75)\n");
    EXPECT_EQ(TypeAt(node), c.type);
    EXPECT_EQ(Entries("tarvex"), std::vector<std::string>{"hold.001.bak"});
  }
}

TEST_F(FilesTest, TheTemporaryIsRenamedOnlyWhileItsNameIsTheFileWritten) {
  // Between the temporary's sync and its rename, another writer puts
  // something else under its name: nothing is renamed, the name is removed,
  // and neither the target nor anything outside changes. The last row is
  // the exchange a look through the link missed: the file written is
  // hard-linked elsewhere, and a link to that copy is renamed over the
  // temporary's name, so that following the name leads to the file written.
  enum class Swap { kLinkToAnotherFile, kFileOfItsOwn, kLinkToACopyOfTheFileWritten };
  struct Case {
    const char* name;
    Swap swap;
  };
  const Case kCases[] = {
      {"a link to another file", Swap::kLinkToAnotherFile},
      {"a file of its own", Swap::kFileOfItsOwn},
      {"a link to a hard link of the file written", Swap::kLinkToACopyOfTheFileWritten},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ClearScratch();
    WriteFile("tarvex/hold.001", "old\r\n");
    WriteFile("victim", "not the program's\r\n");
    MakeDir("elsewhere");
    PosixFileSystem posix;
    FaultyFileSystem faulty(posix);
    faulty.SetObserver([&](const FsCall& call) {
      if (call.op != FsOp::kSync || call.path.find(".tarvex-tmp") == std::string::npos) return;
      const fs::path temporary = call.path;
      const fs::path swapped = fs::path(dir()) / "tarvex/swapped";
      switch (c.swap) {
        case Swap::kLinkToAnotherFile:
          fs::create_symlink(fs::path(dir()) / "victim", swapped);
          break;
        case Swap::kFileOfItsOwn:
          fs::copy_file(fs::path(dir()) / "victim", swapped);
          break;
        case Swap::kLinkToACopyOfTheFileWritten:
          fs::create_hard_link(temporary, fs::path(dir()) / "elsewhere/copy");
          fs::create_symlink(fs::path(dir()) / "elsewhere/copy", swapped);
          break;
      }
      fs::rename(swapped, temporary);
    });
    Files files(faulty);
    const RunError e = Caught([&] { files.ReplaceWhole("tarvex/hold.001", "new\r\n"); });
    EXPECT_EQ(e.number, kPathFileAccessError);
    EXPECT_EQ(TypeAt(dir() + "/tarvex/hold.001"), fs::file_type::regular);
    EXPECT_EQ(ReadFile("tarvex/hold.001"), "old\r\n");
    EXPECT_EQ(ReadFile("victim"), "not the program's\r\n");
    EXPECT_EQ(Entries("tarvex"), std::vector<std::string>{"hold.001"});
  }
}

TEST_F(FilesTest, ReplacementsAndCreatedFilesKeepTheBoardItsOwners) {
  // As root in a tree of another user: a replacement keeps the owner, group
  // and mode of the file it replaces, a copy kept as a backup takes those of
  // its file, and a created file those of its directory.
  if (!RunningAsRoot()) GTEST_SKIP() << "only root may give files to another user";
  constexpr uid_t kOwner = 65534;
  constexpr gid_t kGroup = 65534;
  auto owner_of = [&](const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat((dir() + "/" + path).c_str(), &st), 0) << path;
    return std::pair<uid_t, gid_t>(st.st_uid, st.st_gid);
  };
  const std::pair<uid_t, gid_t> kBoard(kOwner, kGroup);
  WriteFile("tarvex/hold.001", "old\r\n");
  SetMode("tarvex/hold.001", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(chown((dir() + "/tarvex").c_str(), kOwner, kGroup), 0);
  ASSERT_EQ(chown((dir() + "/tarvex/hold.001").c_str(), kOwner, kGroup), 0);
  ASSERT_EQ(chown(dir().c_str(), kOwner, kGroup), 0);

  files_.ReplaceWhole("tarvex/hold.001.bak", "old\r\n", "tarvex/hold.001");
  files_.ReplaceWhole("tarvex/hold.001", "new\r\n");
  files_.ReplaceWhole("HOLD.OUT", "a report\r\n");
  files_.OpenForAppending(kMainChannel, "tarvex/BADWORD.LST");
  files_.OpenForAppendAndRead(kTextChannel, "tarvex/BB10.MSG");
  files_.OpenForRandomAccess(kReportChannel, "msgs.dat");
  files_.CloseAll();
  for (const char* path : {"tarvex/hold.001", "tarvex/hold.001.bak", "HOLD.OUT", "tarvex/BADWORD.LST",
                           "tarvex/BB10.MSG", "msgs.dat"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(owner_of(path), kBoard);
  }
  const auto private_mode = static_cast<uint32_t>(fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ModeOf("tarvex/hold.001"), private_mode);
  EXPECT_EQ(ModeOf("tarvex/hold.001.bak"), private_mode);
}

// A file created in a directory its group may write gets the group's write
// bit beside the mode a new file gets, so that the host and a sysop of its
// group each write what the other's run made; a replacement keeps the mode
// of the file it replaces, in any directory.
TEST_F(FilesTest, AFileCreatedWhereTheGroupMayWriteIsTheGroupsToWrite) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const uint32_t created = 0666 & ~static_cast<uint32_t>(mask);
  struct Case {
    const char* name;
    std::function<void(Files&, const std::string& dir)> make;
    bool replaces;  // a file 0640 stands there first
  };
  const Case cases[] = {
      {"a new file in place", [](Files& f, const std::string& d) { f.ReplaceWhole(d + "/HOLD.OUT", "r\r\n"); },
       false},
      {"a replacement", [](Files& f, const std::string& d) { f.ReplaceWhole(d + "/HOLD.OUT", "r\r\n"); }, true},
      {"a created text",
       [](Files& f, const std::string& d) { f.OpenForAppendAndRead(kTextChannel, d + "/HOLD.OUT"); }, false},
      {"a file created for appending",
       [](Files& f, const std::string& d) { f.OpenForAppending(kMainChannel, d + "/HOLD.OUT"); }, false},
  };
  int dirs = 0;
  for (const Case& c : cases) {
    for (const uint32_t dir_mode : {0775u, 0755u}) {
      SCOPED_TRACE(std::string(c.name) + (dir_mode == 0775 ? " where the group may write" : " elsewhere"));
      const std::string d = "dir" + std::to_string(++dirs);
      MakeDir(d);
      if (c.replaces) {
        WriteFile(d + "/HOLD.OUT", "old\r\n");
        SetMode(d + "/HOLD.OUT", static_cast<fs::perms>(0640));
      }
      SetMode(d, static_cast<fs::perms>(dir_mode));
      c.make(files_, d);
      files_.CloseAll();
      const uint32_t expected = c.replaces ? 0640 : dir_mode == 0775 ? created | 020 : created;
      EXPECT_EQ(ModeOf(d + "/HOLD.OUT"), expected);
    }
  }
}

// Someone plants a symbolic link under the name of a file the program is
// about to create, in the moment between its look and its creation: the
// program's bytes must not go through the link into the file it names.
class PlantedLinkTest : public FilesTest {
 protected:
  // Runs `step` on a file layer that plants "name -> victim" right before
  // the `nth` open of a path ending in `name`.
  RunError WithLinkPlanted(const std::string& name, int nth, const std::function<void(Files&)>& step) {
    PosixFileSystem posix;
    FaultyFileSystem faulty(posix);
    int opens = 0;
    faulty.SetObserver([&](const FsCall& call) {
      if (call.op != FsOp::kOpen || call.path.size() < name.size() ||
          call.path.compare(call.path.size() - name.size(), name.size(), name) != 0 || ++opens != nth) {
        return;
      }
      fs::create_symlink(fs::path(dir()) / "victim", fs::path(dir()) / name);
    });
    Files files(faulty);
    const RunError e = Caught([&] { step(files); });
    files.CloseAll();
    return e;
  }
};

TEST_F(PlantedLinkTest, NewFileIsCreatedExclusivelyInEveryCreatingMode) {
  // The first open finds the file missing; the link appears before the one
  // that creates it. A link to nothing is refused; one to a file is opened
  // as any existing file is.
  const std::function<void(Files&)> kModes[] = {
      [](Files& f) {
        f.OpenForAppending(kReportChannel, "HOLD.OUT");
        f.Write(kReportChannel, "entry");
      },
      [](Files& f) {
        f.OpenForRandomAccess(kReportChannel, "HOLD.OUT");
        f.WriteAt(kReportChannel, 0, "entry");
      },
  };
  for (size_t m = 0; m < std::size(kModes); ++m) {
    SCOPED_TRACE("mode " + std::to_string(m));
    ClearScratch();
    EXPECT_EQ(WithLinkPlanted("HOLD.OUT", 2, kModes[m]).number, kPathFileAccessError);
    EXPECT_FALSE(Exists("victim"));
  }
}

// A link under any name a replacement may write or rename never leads the
// replacement elsewhere, whenever it is planted: before the run (under the
// fixed name older versions used, or one like the temporaries' now), under
// the temporary's own name as it is created, or under the fixed name right
// before the rename (a planter who guesses the name wins that race). The
// target is either replaced by the file written or left whole with 75.
TEST_F(PlantedLinkTest, NoNameAReplacementMayUseLeadsItElsewhere) {
  enum class When { kBeforeTheRun, kAtTheCreation, kBeforeTheRename };
  struct Case {
    const char* name;
    When when;
    std::string planted;  // in tarvex/; empty: the temporary's own name
    bool replaced;
  };
  const Case kCases[] = {
      {"the fixed name, before the run", When::kBeforeTheRun, "hold.001.tarvex-tmp", true},
      {"a temporary's pattern, before the run", When::kBeforeTheRun, "hold.001.tarvex-tmp.abcdefgh", true},
      {"the temporary's own name, at its creation", When::kAtTheCreation, "", false},
      {"the fixed name, right before the rename", When::kBeforeTheRename, "hold.001.tarvex-tmp", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ClearScratch();
    WriteFile("tarvex/hold.001", "old\r\n");
    WriteFile("victim", "not the program's\r\n");
    const fs::path victim = fs::path(dir()) / "victim";
    // As a planter does it: the link made aside and renamed in, so that it
    // replaces whatever had the name.
    auto plant = [&](const fs::path& at) {
      const fs::path aside = fs::path(dir()) / "tarvex/aside";
      fs::create_symlink(victim, aside);
      fs::rename(aside, at);
    };
    if (c.when == When::kBeforeTheRun) plant(fs::path(dir()) / "tarvex" / c.planted);
    PosixFileSystem posix;
    FaultyFileSystem faulty(posix);
    faulty.SetObserver([&](const FsCall& call) {
      if (c.when == When::kAtTheCreation && call.op == FsOp::kOpen && call.kind == OpenKind::kCreateNew &&
          call.path.find(".tarvex-tmp") != std::string::npos) {
        plant(call.path);
      } else if (c.when == When::kBeforeTheRename && call.op == FsOp::kRename) {
        plant(fs::path(dir()) / "tarvex" / c.planted);
      }
    });
    Files files(faulty);
    const RunError e = Caught([&] { files.ReplaceWhole("tarvex/hold.001", "new\r\n"); });
    EXPECT_EQ(e.number, c.replaced ? 0 : kPathFileAccessError);
    EXPECT_EQ(TypeAt(dir() + "/tarvex/hold.001"), fs::file_type::regular);
    EXPECT_EQ(ReadFile("tarvex/hold.001"), c.replaced ? "new\r\n" : "old\r\n");
    EXPECT_EQ(ReadFile("victim"), "not the program's\r\n");
  }
}

TEST_F(FilesTest, LeftoverTemporariesAreRemovedAsRegularFilesOnly) {
  // What stopped runs left beside the file (under the fixed name of older
  // versions too) goes; a link under such a name, and the temporaries of
  // other files, stay.
  WriteFile("tarvex/hold.001", "old\r\n");
  WriteFile("victim", "not the program's\r\n");
  for (const char* leftover : {"hold.001.tarvex-tmp", "hold.001.tarvex-tmp.abcdefgh", "hold.001.tarvex-tmp.234567zz"}) {
    WriteFile(std::string("tarvex/") + leftover, "a stopped run's\r\n");
  }
  fs::create_symlink(fs::path(dir()) / "victim", fs::path(dir()) / "tarvex/hold.001.tarvex-tmp.linkedxx");
  const std::vector<std::string> kept = {"hold.001.bak.tarvex-tmp.abcdefgh", "hold.001.tarvex-tmp.ABCDEFGH",
                                         "hold.001.tarvex-tmp.abcdefghi", "hold.002.tarvex-tmp.abcdefgh"};
  for (const std::string& name : kept) WriteFile("tarvex/" + name, "not a leftover\r\n");

  files_.ReplaceWhole("tarvex/hold.001", "new\r\n");
  std::vector<std::string> expected = kept;
  expected.push_back("hold.001");
  expected.push_back("hold.001.tarvex-tmp.linkedxx");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries("tarvex"), expected);
  EXPECT_EQ(ReadFile("tarvex/hold.001"), "new\r\n");
  EXPECT_EQ(ReadFile("victim"), "not the program's\r\n");
}

TEST(TemporaryNameTest, NamesOfATemporaryAreTheFixedOneAndEightRandomCharacters) {
  struct Case {
    const char* entry;
    bool temporary;
  };
  const Case kCases[] = {
      {"hold.001.tarvex-tmp", true},
      {"hold.001.tarvex-tmp.a2b3c4d7", true},
      {"hold.001.tarvex-tmp.", false},
      {"hold.001.tarvex-tmp.a2b3c4d", false},
      {"hold.001.tarvex-tmp.a2b3c4d7e", false},
      {"hold.001.tarvex-tmp.a2b3c4d1", false},  // 1 is not among them
      {"hold.001.tarvex-tmp-a2b3c4d7", false},
      {"hold.001.bak.tarvex-tmp.a2b3c4d7", false},  // the backup's
      {"hold.001", false},
      {"old.hold.001.tarvex-tmp", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(IsTemporaryName(c.entry, "hold.001"), c.temporary);
  }
}

// A target that may not be written fails with 75 and stays whole.
void ExpectReplaceRefused(Files& files, const std::function<std::string()>& content,
                          const std::function<std::vector<std::string>()>& entries) {
  const RunError e = Caught([&] { files.ReplaceWhole("HOLD.001", "new\r\n"); });
  EXPECT_EQ(e.number, kPathFileAccessError);
  EXPECT_EQ(e.path, "HOLD.001");
  EXPECT_EQ(content(), "old\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"hold.001"}));
}

TEST_F(FilesTest, ReplaceWholeOfAReadOnlyFileIsError75) {
  if (RunningAsRoot()) GTEST_SKIP() << "root may write a file without write permission";
  WriteFile("hold.001", "old\r\n");
  SetMode("hold.001", fs::perms::owner_read);
  ExpectReplaceRefused(files_, [&] { return ReadFile("hold.001"); }, [&] { return Entries(); });
}

TEST_F(FilesTest, ReplaceWholeIsRefusedWhenTheTargetMayNotBeWritten) {
  WriteFile("hold.001", "old\r\n");
  RefusingFileSystem refusing("hold.001");
  Files files(refusing);
  ExpectReplaceRefused(files, [&] { return ReadFile("hold.001"); }, [&] { return Entries(); });
}

// A sync in two steps: the caller writes on meanwhile, a failure is raised
// by FinishSync alone, what was written before StartSync is durable once
// FinishSync returns, and the channel's file stays open for the sync even
// when the channel is closed first; on the caller's thread or beside it.
TEST_F(FilesTest, ASyncStartedIsFinishedWithItsFailure) {
  struct Case {
    const char* name;
    bool beside;
    bool fails;
  };
  const Case kCases[] = {
      {"on the caller's thread", false, false},
      {"beside the caller", true, false},
      {"on the caller's thread, failing", false, true},
      {"beside the caller, failing", true, true},
  };
  PosixFileSystem posix;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("f", "old");
    FaultyFileSystem faulty(posix);
    if (c.beside) faulty.LetSyncsRunBeside();
    if (c.fails) faulty.AddFault({FsOp::kSync, "f"});
    {
      Files files(faulty);
      files.OpenForRandomAccess(kMainChannel, "f");
      EXPECT_TRUE(files.SyncReturned(kMainChannel));
      files.WriteAt(kMainChannel, 0, "abc");
      files.StartSync(kMainChannel);
      files.WriteAt(kMainChannel, 3, "def");
      EXPECT_EQ(ErrorOf([&] { files.FinishSync(kMainChannel); }), c.fails ? kDeviceIoError : 0);
      EXPECT_TRUE(files.SyncReturned(kMainChannel));
      // Once finished, a second FinishSync has nothing to wait for.
      EXPECT_EQ(ErrorOf([&] { files.FinishSync(kMainChannel); }), 0);
      // A channel closed with its sync under way waits for it.
      files.StartSync(kMainChannel);
      files.CloseAll();
    }
    EXPECT_EQ(faulty.calls(FsOp::kSync), 2);
    faulty.DropVolatileState();
    // The second sync, when the first failed, made "abcdef" durable.
    EXPECT_EQ(ReadFile("f"), "abcdef");
  }
}

}  // namespace
}  // namespace tarvex
