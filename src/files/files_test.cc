// Tests for the file layer on real files in a scratch directory: the run-time
// error numbers of failed opens and deletes, the creating modes, where
// appending begins, random access to a file that may only be read, closing,
// the whole-file replacement, and the case-insensitive resolution of the
// paths the program forms, with the directory listings it costs.
#include "files/files.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "rules/run_error.h"
#include "testing/error_of.h"
#include "testing/faulty_file_system.h"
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
  std::string FinalTarget(const std::string& path) override { return real_.FinalTarget(path); }
  int ChangeDirectory(const std::string& dir) override { return real_.ChangeDirectory(dir); }
  int CheckWritable(const std::string& path) override { return real_.CheckWritable(path); }

 private:
  std::string refused_;
  PosixFileSystem real_;
};

// The real file system, with every directory showing the size a test
// chooses (the resolver's measure of what a listing would cost), or its own.
class SizedDirectoryFileSystem : public PosixFileSystem {
 public:
  explicit SizedDirectoryFileSystem(int64_t directory_size = -1) : directory_size_(directory_size) {}
  void ShowDirectoriesAs(int64_t size) { directory_size_ = size; }
  int Stat(const std::string& path, FileInfo* info) override {
    ++stats;
    const int err = PosixFileSystem::Stat(path, info);
    if (err == 0 && info->is_directory && directory_size_ >= 0) info->size = directory_size_;
    return err;
  }
  int stats = 0;

 private:
  int64_t directory_size_;
};

class FilesTest : public ScratchDirTest {
 protected:
  // Entry names of a scratch directory, sorted.
  std::vector<std::string> Entries(const std::string& path = ".") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(dir()) / path)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  uint32_t ModeOf(const std::string& path) const {
    return static_cast<uint32_t>(fs::status(fs::path(dir()) / path).permissions());
  }
  void SetMode(const std::string& path, fs::perms mode) { fs::permissions(fs::path(dir()) / path, mode); }

  SizedDirectoryFileSystem fs_;
  Files files_{fs_};
};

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

TEST_F(FilesTest, SyncOfADeviceThatRefusesItIsNoError) {
  if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
  fs::create_symlink("/dev/null", fs::path(dir()) / "HOLD.OUT");
  files_.OpenForAppending(kReportChannel, "HOLD.OUT");
  files_.Write(kReportChannel, "an entry\r\n");
  EXPECT_EQ(ErrorOf([&] { files_.Sync(kReportChannel); }), 0);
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

TEST_F(PlantedLinkTest, TemporaryOfAReplacementIsCreatedExclusively) {
  WriteFile("tarvex/hold.001", "old\r\n");
  const RunError e = WithLinkPlanted("tarvex/hold.001.tarvex-tmp", 1,
                                     [](Files& files) { files.ReplaceWhole("tarvex/hold.001", "new\r\n"); });
  EXPECT_EQ(e.number, kPathFileAccessError);
  EXPECT_FALSE(Exists("victim"));
  EXPECT_EQ(ReadFile("tarvex/hold.001"), "old\r\n");
}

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

class PathResolverTest : public FilesTest {
 protected:
  // The directories here are small, found in by listing them; the tests of
  // large ones make their own.
  PathResolverTest() { fs_.ShowDirectoriesAs(0); }

  std::string ReadThrough(Files& files, const std::string& formed) {
    TextReader& reader = files.OpenForReading(kMainChannel, formed);
    std::string line = reader.AtEnd() ? "" : reader.ReadLine();
    files.Close(kMainChannel);
    return line;
  }
  std::string ReadThrough(const std::string& formed) { return ReadThrough(files_, formed); }
  // Makes the directory's modification time distinct from any change a test
  // makes afterwards.
  void AgeDirectory(const std::string& path) {
    fs::last_write_time(fs::path(dir()) / path, fs::file_time_type::clock::now() - std::chrono::hours(24));
  }
};

// The real file system, with one directory listed as every case variant of
// one name but the lower-case one: more names than any test could create.
class CaseTwinsFileSystem : public PosixFileSystem {
 public:
  CaseTwinsFileSystem(std::string dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {}
  int List(const std::string& dir, std::vector<std::string>* names) override {
    if (dir != dir_) return PosixFileSystem::List(dir, names);
    names->clear();
    for (uint64_t bits = 1; bits < (uint64_t{1} << name_.size()); ++bits) {
      std::string variant = name_;
      for (size_t i = 0; i < variant.size(); ++i) {
        if ((bits >> i) & 1) variant[i] = static_cast<char>(variant[i] - 'a' + 'A');
      }
      names->push_back(std::move(variant));
    }
    return 0;
  }

 private:
  std::string dir_;
  std::string name_;
};

TEST_F(PathResolverTest, DirectoryOfCaseTwinsIsListedInLinearTime) {
  // 262,143 names that fold to the same letters. Kept in one probe run of
  // the table, each name would be compared with every one before it: some
  // 3.4e10 comparisons, many minutes; in chains, a fraction of a second.
  MakeDir("twins");
  CaseTwinsFileSystem twins("twins", "abcdefghijklmnopqr");
  PathResolver resolver(twins);
  EXPECT_EQ(resolver.Resolve("twins/abcdefghijklmnopqr"), "twins/ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(resolver.Resolve("twins/ABCDEFGHIJKLMNOPQr"), "twins/ABCDEFGHIJKLMNOPQr");
  EXPECT_EQ(resolver.listings(), 1);
}

TEST_F(PathResolverTest, FormedPathsFindFilesInAnyLetterCase) {
  WriteFile("mail/bb12.msg", "text of 12");
  WriteFile("a/b/c.txt", "deep");
  const std::string kPaths[] = {
      "mail/bb12.msg", "MAIL/BB12.MSG", "Mail/Bb12.Msg", "MAIL\\BB12.MSG",
      "./MAIL/BB12.MSG", "MAIL//BB12.MSG", dir() + "/MAIL/BB12.MSG", dir() + "\\MAIL\\BB12.MSG",
  };
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    std::string line;
    EXPECT_EQ(ErrorOf([&] { line = ReadThrough(path); }), 0);
    EXPECT_EQ(line, "text of 12");
  }
  EXPECT_EQ(ReadThrough("A\\B\\C.TXT"), "deep");
}

TEST_F(PathResolverTest, ExactCaseWinsOverOtherCases) {
  WriteFile("DATA.TXT", "upper");
  WriteFile("Data.txt", "mixed");
  WriteFile("data.txt", "lower");
  // Before any listing of the directory, and after one.
  Files fresh(fs_);
  EXPECT_EQ(ReadThrough(fresh, "data.txt"), "lower");
  EXPECT_EQ(ReadThrough("dAtA.TxT"), "lower");  // no exact match: the lower case first
  EXPECT_EQ(files_.resolver().listings(), 1);
  EXPECT_EQ(ReadThrough("data.txt"), "lower");
  EXPECT_EQ(ReadThrough("Data.txt"), "mixed");
  EXPECT_EQ(ReadThrough("DATA.TXT"), "upper");
}

TEST_F(PathResolverTest, LowerCaseElseTheFirstCaseVariantInByteOrderWins) {
  WriteFile("mail/bB12.MSG", "bB");
  WriteFile("mail/Bb12.msg", "Bb");
  WriteFile("mail/BB12.msg", "BB");
  WriteFile("Docs/x.txt", "Docs");
  WriteFile("dOCS/x.txt", "dOCS");
  EXPECT_EQ(ReadThrough("mail/BB12.MSG"), "BB");
  EXPECT_EQ(ReadThrough("DOCS/X.TXT"), "Docs");
  // The name in lower case comes before every other variant.
  WriteFile("mail/bb12.msg", "bb");
  WriteFile("docs/x.txt", "docs");
  Files fresh(fs_);
  EXPECT_EQ(ReadThrough(fresh, "mail/BB12.MSG"), "bb");
  EXPECT_EQ(ReadThrough(fresh, "DOCS/X.TXT"), "docs");
}

TEST_F(PathResolverTest, CreatedFileKeepsItsLastComponentAsWritten) {
  MakeDir("out");
  files_.OpenForAppending(kReportChannel, "OUT/New.Txt");
  files_.CloseAll();
  EXPECT_EQ(Entries("out"), (std::vector<std::string>{"New.Txt"}));
  EXPECT_FALSE(Exists("OUT"));
}

TEST_F(PathResolverTest, AppendingFindsAnExistingFileInAnotherCase) {
  WriteFile("hold.out", "head\r\n");
  files_.OpenForAppending(kReportChannel, "HOLD.OUT");
  files_.Write(kReportChannel, "entry\r\n");
  files_.CloseAll();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"hold.out"}));
  EXPECT_EQ(ReadFile("hold.out"), "head\r\nentry\r\n");
}

TEST_F(PathResolverTest, NamesThatExistAsWrittenCostNoListing) {
  WriteFile("mail/BB1.MSG", "one");
  EXPECT_EQ(ReadThrough("mail/BB1.MSG"), "one");
  EXPECT_EQ(files_.resolver().listings(), 0);
}

TEST_F(PathResolverTest, LargeDirectoryIsListedOnce) {
  constexpr int kFiles = 3000;
  for (int i = 1; i <= kFiles; ++i) WriteFile("mail/bb" + std::to_string(i) + ".msg", std::to_string(i));
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "mail/BB" + std::to_string(i) + ".MSG";
    std::string line;
    ASSERT_EQ(ErrorOf([&] { line = ReadThrough(name); }), 0) << name;
    ASSERT_EQ(line, std::to_string(i)) << name;
  }
  EXPECT_EQ(files_.resolver().listings(), 1);
}

TEST_F(PathResolverTest, NamesWithOtherCasesBesideThemAreFoundInAnyLookupOrder) {
  // Lookups in the listing's own order take a shortcut past the table; a
  // name with a twin of another letter case must not.
  constexpr int kNames = 120;
  auto expected = [](int i) {
    if (i % 11 == 0) return "BB" + std::to_string(i) + ".MSG";  // as formed
    if (i % 7 == 0) return "Bb" + std::to_string(i) + ".msg";   // before "bB" in byte order
    return "bB" + std::to_string(i) + ".msg";
  };
  for (int i = 1; i <= kNames; ++i) {
    const std::string n = std::to_string(i);
    WriteFile("mail/bB" + n + ".msg", "mail/bB" + n + ".msg");
    if (i % 7 == 0) WriteFile("mail/Bb" + n + ".msg", "mail/Bb" + n + ".msg");
    if (i % 11 == 0) WriteFile("mail/BB" + n + ".MSG", "mail/BB" + n + ".MSG");
  }
  std::vector<int> listing_order;
  for (const auto& entry : fs::directory_iterator(fs::path(dir()) / "mail")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("bB", 0) == 0) listing_order.push_back(std::stoi(name.substr(2)));
  }
  std::vector<int> backwards(listing_order.rbegin(), listing_order.rend());
  std::vector<int> ascending(kNames);
  for (int i = 0; i < kNames; ++i) ascending[static_cast<size_t>(i)] = i + 1;
  for (const std::vector<int>* order : {&listing_order, &backwards, &ascending}) {
    for (const int i : *order) {
      ASSERT_EQ(ReadThrough("mail/BB" + std::to_string(i) + ".MSG"), "mail/" + expected(i)) << i;
    }
  }
  EXPECT_EQ(files_.resolver().listings(), 1);
}

TEST_F(PathResolverTest, FileTheProgramCreatesIsFoundWithoutANewListing) {
  WriteFile("mail/bb1.msg", "one");
  AgeDirectory("mail");
  EXPECT_EQ(ReadThrough("mail/BB1.MSG"), "one");
  ASSERT_EQ(files_.resolver().listings(), 1);

  files_.OpenForAppending(kTextChannel, "mail/NEW.MSG");
  files_.Write(kTextChannel, "new");
  files_.CloseAll();
  EXPECT_EQ(ReadThrough("mail/new.msg"), "new");
  EXPECT_EQ(ReadThrough("mail/New.Msg"), "new");
  EXPECT_EQ(files_.resolver().listings(), 1);
  EXPECT_EQ(Entries("mail"), (std::vector<std::string>{"NEW.MSG", "bb1.msg"}));
}

TEST_F(PathResolverTest, ManyCreatedFilesStayFoundInEveryCase) {
  // More creations than the listing keeps apart before merging them in.
  WriteFile("mail/bb0.msg", "zero");
  AgeDirectory("mail");
  EXPECT_EQ(ReadThrough("mail/BB0.MSG"), "zero");
  constexpr int kCreated = 2500;
  for (int i = 1; i <= kCreated; ++i) {
    files_.OpenForAppending(kTextChannel, "mail/BB" + std::to_string(i) + ".MSG");
    files_.Write(kTextChannel, std::to_string(i));
    files_.CloseAll();
  }
  for (int i = 0; i <= kCreated; i += 7) {
    EXPECT_EQ(ReadThrough("mail/bb" + std::to_string(i) + ".msg"), i == 0 ? "zero" : std::to_string(i));
  }
  EXPECT_EQ(files_.resolver().listings(), 1);
  EXPECT_EQ(Entries("mail").size(), static_cast<size_t>(kCreated + 1));
}

TEST_F(PathResolverTest, FileSomeoneElseCreatesAfterTheListingIsFound) {
  WriteFile("mail/bb1.msg", "one");
  AgeDirectory("mail");
  EXPECT_EQ(ReadThrough("mail/BB1.MSG"), "one");

  WriteFile("mail/bb2.msg", "two");  // by the host, behind the program's back
  EXPECT_EQ(ReadThrough("mail/BB2.MSG"), "two");
  EXPECT_EQ(files_.resolver().listings(), 2);
}

TEST_F(PathResolverTest, DeletingAFileDoesNotHideWhatSomeoneElseCreated) {
  WriteFile("mail/bb1.msg", "one");
  WriteFile("mail/old.txt", "old");
  AgeDirectory("mail");
  EXPECT_EQ(ReadThrough("mail/BB1.MSG"), "one");

  WriteFile("mail/bb2.msg", "two");  // by the host, behind the program's back
  files_.Delete("mail/OLD.TXT");
  EXPECT_FALSE(Exists("mail/old.txt"));
  std::string line;
  EXPECT_EQ(ErrorOf([&] { line = ReadThrough("mail/BB2.MSG"); }), 0);
  EXPECT_EQ(line, "two");
  // A deleted file is no longer found.
  EXPECT_EQ(ErrorOf([&] { files_.OpenForReading(kMainChannel, "mail/OLD.TXT"); }), kFileNotFound);
}

TEST_F(PathResolverTest, LargeAndSmallDirectoriesGiveTheSameAnswers) {
  // A large directory is searched by trying letter-case variants, a small
  // one by its listing; the file found must be the same.
  struct Case {
    std::vector<std::string> files;  // each holds its own name
    std::string formed;
    std::string found;  // "" when none is
  };
  const Case kCases[] = {
      {{"mail/bb12.msg"}, "mail/BB12.MSG", "mail/bb12.msg"},
      {{"mail/Bb12.Msg"}, "mail/BB12.MSG", "mail/Bb12.Msg"},
      {{"mail/bB12.MSG", "mail/Bb12.msg", "mail/BB12.msg"}, "mail/BB12.MSG", "mail/BB12.msg"},
      {{"mail/bb12.msg", "mail/BB12.msg"}, "mail/bb12.msg", "mail/bb12.msg"},  // exact wins
      {{"mail/DATA.TXT", "mail/Data.txt", "mail/data.txt"}, "mail/dAtA.TxT", "mail/data.txt"},  // lower first
      {{"mail/Bb12.msg", "mail/bb12.msg"}, "mail/BB12.MSG", "mail/bb12.msg"},
      {{"mail/DATA.TXT", "mail/Data.txt"}, "mail/data.txt", "mail/DATA.TXT"},
      {{"mail/1234-5"}, "mail/1234-5", "mail/1234-5"},                  // no letters
      {{"mail/bb13.msg"}, "mail/BB12.MSG", ""},
  };
  for (const int64_t size : {int64_t{0}, int64_t{1} << 30}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.formed + (size == 0 ? " small" : " large"));
      ClearScratch();
      MakeDir("mail");
      for (const std::string& file : c.files) WriteFile(file, file);
      SizedDirectoryFileSystem sized(size);
      Files files(sized);
      std::string line;
      const int err = ErrorOf([&] { line = ReadThrough(files, c.formed); });
      EXPECT_EQ(err, c.found.empty() ? kFileNotFound : 0);
      EXPECT_EQ(line, c.found);
      if (size != 0) {
        EXPECT_EQ(files.resolver().listings(), 0);
      }
    }
  }
}

TEST_F(PathResolverTest, TriesInALargeDirectoryGiveWayToOneListing) {
  constexpr int kFiles = 40;
  for (int i = 1; i <= kFiles; ++i) WriteFile("mail/Bb" + std::to_string(i) + ".msg", std::to_string(i));
  // Room for a few names of five letters (the lower case, then 32 variants)
  // before a listing costs less than trying more.
  SizedDirectoryFileSystem sized(20 * 5 * 100);
  Files files(sized);
  for (int i = 1; i <= kFiles; ++i) {
    std::string line;
    ASSERT_EQ(ErrorOf([&] { line = ReadThrough(files, "mail/BB" + std::to_string(i) + ".MSG"); }), 0);
    EXPECT_EQ(line, std::to_string(i));
    EXPECT_EQ(files.resolver().listings(), i <= 3 ? 0 : 1) << i;
  }
}

TEST_F(PathResolverTest, ManyLookupsToComeInALargeDirectoryOfOtherCasesListItAtOnce) {
  struct Case {
    const char* what;
    int64_t expected;     // lookups announced; 0 for none
    const char* prefix;   // of the files' names; nullptr: they are missing
    int listings_after_two;
  };
  // A lower-case name costs one try, a mixed-case one 33.
  const Case kCases[] = {
      {"more to come in lower case than tries pay for", 10000, "bb", 1},
      {"fewer to come in lower case than tries pay for", 1000, "bb", 0},
      {"many to come, names in mixed case", 1000, "Bb", 1},
      {"none announced", 0, "Bb", 0},
      {"a few to come", 3, "Bb", 0},
      {"many to come, names missing", 1000, nullptr, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ClearScratch();
    MakeDir("mail");
    for (int i = 1; i <= 3; ++i) {
      if (c.prefix != nullptr) WriteFile("mail/" + std::string(c.prefix) + std::to_string(i) + ".msg", std::to_string(i));
    }
    // Room for 100 tries of five-letter names (32 variants each).
    SizedDirectoryFileSystem sized(20 * 5 * 100 * 32);
    Files files(sized);
    if (c.expected > 0) files.ExpectLookupsBeside("mail/BB3.MSG", c.expected);
    for (int i = 1; i <= 2; ++i) {
      const std::string formed = "mail/BB" + std::to_string(i) + ".MSG";
      std::string line;
      EXPECT_EQ(ErrorOf([&] { line = ReadThrough(files, formed); }), c.prefix != nullptr ? 0 : kFileNotFound);
      EXPECT_EQ(line, c.prefix != nullptr ? std::to_string(i) : "");
    }
    EXPECT_EQ(files.resolver().listings(), c.listings_after_two);
  }
}

TEST_F(PathResolverTest, MissingNameAmongManyToComeInALowerCaseDirectoryCostsItsTriesAndNoListing) {
  WriteFile("mail/messages.dat", "index");
  for (int i = 1; i <= 40; ++i) {
    if (i != 7) WriteFile("mail/bb" + std::to_string(i) + ".msg", std::to_string(i));
  }
  // Room for 200 tries: the missing name's 32 and a try for each of the
  // others fit; 40 lookups at 32 tries each would not.
  SizedDirectoryFileSystem sized(20 * 5 * 200);
  Files files(sized);
  EXPECT_EQ(ReadThrough(files, "mail/MESSAGES.DAT"), "index");
  files.ExpectLookupsBeside("mail/BB1.MSG", 40);
  for (int i = 1; i <= 40; ++i) {
    SCOPED_TRACE(i);
    std::string line;
    EXPECT_EQ(ErrorOf([&] { line = ReadThrough(files, "mail/BB" + std::to_string(i) + ".MSG"); }),
              i == 7 ? kFileNotFound : 0);
    EXPECT_EQ(line, i == 7 ? "" : std::to_string(i));
  }
  EXPECT_EQ(files.resolver().listings(), 0);
}

TEST_F(PathResolverTest, NameFoundByTriesIsGuessedNextTime) {
  WriteFile("mail/messages.dat", "index");
  SizedDirectoryFileSystem sized(int64_t{1} << 30);
  Files files(sized);
  EXPECT_EQ(ReadThrough(files, "mail/MESSAGES.DAT"), "index");
  const int stats = sized.stats;
  EXPECT_EQ(ReadThrough(files, "mail/MESSAGES.DAT"), "index");
  EXPECT_EQ(sized.stats, stats);
  // Once it is gone, the guess fails and the tries are made again.
  files.Delete("mail/MESSAGES.DAT");
  WriteFile("mail/Messages.Dat", "another");
  EXPECT_EQ(ReadThrough(files, "mail/MESSAGES.DAT"), "another");
  EXPECT_EQ(files.resolver().listings(), 0);
}

TEST_F(PathResolverTest, NamesInALowerCaseDirectoryCostAFewLookupsAndNoListing) {
  // The first as written, then in lower case: no walk through the variants
  // before it (2,047 of them for MESSAGES.DAT); the next ones are guessed in
  // lower case once the name as written is found missing.
  WriteFile("mail/messages.dat", "index");
  WriteFile("mail/bb1.msg", "one");
  WriteFile("mail/bb2.msg", "two");
  WriteFile("mail/BB2.MSG", "TWO");  // as written: it wins
  SizedDirectoryFileSystem sized(int64_t{1} << 30);
  Files files(sized);
  EXPECT_EQ(ReadThrough(files, "mail/MESSAGES.DAT"), "index");
  const int stats = sized.stats;
  EXPECT_EQ(ReadThrough(files, "mail/BB1.MSG"), "one");
  EXPECT_EQ(sized.stats - stats, 1);
  EXPECT_EQ(ReadThrough(files, "mail/BB2.MSG"), "TWO");
  EXPECT_EQ(files.resolver().listings(), 0);
}

TEST_F(PathResolverTest, MissingFileInALargeDirectoryIsCreatedAsWritten) {
  WriteFile("mail/bb1.msg", "one");
  SizedDirectoryFileSystem sized(int64_t{1} << 30);
  Files files(sized);
  files.OpenForAppending(kTextChannel, "mail/BB2.MSG");
  files.CloseAll();
  EXPECT_EQ(ReadThrough(files, "mail/bb2.msg"), "");
  files.OpenForAppending(kTextChannel, "mail/BB1.MSG");
  files.Write(kTextChannel, "+");
  files.CloseAll();
  EXPECT_EQ(Entries("mail"), (std::vector<std::string>{"BB2.MSG", "bb1.msg"}));
  EXPECT_EQ(ReadFile("mail/bb1.msg"), "one+");
  EXPECT_EQ(files.resolver().listings(), 0);
}

}  // namespace
}  // namespace tarvex
