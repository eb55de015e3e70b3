// The real binary on files it may not write or read, run as the
// unprivileged user nobody when the tests run as root (UnprivilegedRunner).
// Each case must end with the error line of its
// refusal, write the refused file, the action and the system's reason on
// standard error, leave the refused file and the configuration file as they
// were (a backup only beside a file that was rewritten), and go on with the
// next configuration file to the summary line.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/index_record.h"
#include "testing/non_regular_file.h"
#include "testing/unprivileged_run.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex::reliability {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

const std::string kHold001 = SmallBbsConfig("SALE");
const std::string kHold002 = SmallBbsConfig("HELLO");

struct PermissionCase {
  const char* name;
  std::function<void(const std::string& bbs)> refuse;  // takes away a permission
  std::vector<std::string> console;  // in this order
  std::string errors;  // standard error, whole
  bool hold001_rewritten;
  bool hold002_rewritten;
  bool index_changed;
};

void Chmod(const std::string& path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }

class PermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runner_.emplace(TARVEX_BINARY, root_.path());
    if (!runner_->usable()) GTEST_SKIP() << "running as root without setpriv: file modes cannot be tested";
    bbs_ = root_ / "bbs";
  }

  // A fresh BBS tree.
  void Prepare() {
    if (std::filesystem::exists(bbs_ + "/tarvex")) Chmod(bbs_ + "/tarvex", 0755);
    std::filesystem::remove_all(bbs_);
    index_ = LaySmallBbs(bbs_, kHold001, kHold002);
    runner_->HandOver(bbs_);
  }

  // The console of a run of the binary, and what it wrote on standard
  // error. With `as_owner` false, as whoever runs the test (root when it
  // runs as root).
  std::string Run(std::string* errors, const char* option = nullptr, const char* option2 = nullptr,
                  int expected_status = 0, bool as_owner = true) {
    std::vector<std::string> words{"/1/2/"};
    for (const char* o : {option, option2}) {
      if (o == nullptr) break;
      words.push_back(o);
    }
    const BinaryRun run = runner_->Run(bbs_, WithTestThreads(words), as_owner);
    EXPECT_EQ(run.status, expected_status);
    *errors = run.err;
    return run.out;
  }

  ScratchDir root_{"perm"};
  std::optional<UnprivilegedRunner> runner_;
  std::string bbs_;
  std::string index_;
};

TEST_F(PermissionsTest, RefusedFilesGiveTheirErrorAndChangeNothing) {
  const std::string summary = "Files processed ";
  const PermissionCase kCases[] = {
      {"nothing refused: both files done, message 10 and 11 held",
       [](const std::string&) {},
       {StartLine("hold.001"), StartLine("hold.002"), summary},
       "",
       true,
       true,
       true},
      {"read-only index: opened for reading, holding refused",
       [](const std::string& bbs) { Chmod(bbs + "/mail/msgs.dat", 0444); },
       {"Error # 75 Msg.# 10 Aborted ", StartLine("hold.002"), "Error # 75 Msg.# 11 Aborted ", summary},
       // one line for one cause, under however many configuration files
       "tarvex: mail/msgs.dat: cannot write: Permission denied (error 75)\n"
       "tarvex: mail/msgs.dat: Permission denied (error 75) (and 1 time more)\n",
       false,
       false,
       false},
      {"read-only message text: it must be openable for writing; both scans reach it",
       [](const std::string& bbs) { Chmod(bbs + "/mail/BB10.MSG", 0444); },
       {"Error # 75 Msg.# 10 Aborted ", StartLine("hold.002"), "Error # 75 Msg.# 10 Aborted ", summary},
       "tarvex: mail/BB10.MSG: cannot open for appending and reading: Permission denied (error 75)\n"
       "tarvex: mail/BB10.MSG: Permission denied (error 75) (and 1 time more)\n",
       false,
       false,
       true},
      {"read-only bad-word list: every configuration file fails",
       [](const std::string& bbs) { Chmod(bbs + "/tarvex/BADWORD.LST", 0444); },
       {"Error # 75 Msg.#  Aborted ", StartLine("hold.002"), "Error # 75 Msg.#  Aborted ", summary},
       "tarvex: tarvex/BADWORD.LST: cannot append: Permission denied (error 75)\n"
       "tarvex: tarvex/BADWORD.LST: Permission denied (error 75) (and 1 time more)\n",
       false,
       false,
       false},
      {"unreadable configuration file: the next one follows",
       [](const std::string& bbs) { Chmod(bbs + "/tarvex/hold.001", 0200); },
       {"Error # 75 Msg.#  Aborted ", StartLine("hold.002"), summary},
       "tarvex: tarvex/hold.001: cannot open for reading: Permission denied (error 75)\n",
       false,
       true,
       true},
      {"read-only configuration file: 75 before any backup",
       [](const std::string& bbs) { Chmod(bbs + "/tarvex/hold.001", 0444); },
       {"Error # 75 Msg.# 10 Aborted ", StartLine("hold.002"), summary},
       "tarvex: tarvex/hold.001: cannot open for reading and writing: Permission denied (error 75)\n",
       false,
       true,
       true},
      {"program directory not writable: no rewrite, old files whole",
       [](const std::string& bbs) { Chmod(bbs + "/tarvex", 0555); },
       {"Error # 75 Msg.# 10 Aborted ", StartLine("hold.002"), "Error # 75 Msg.# 10 Aborted ", summary},
       // Both files are as a sysop writes them: the backup is the first
       // file the rewrite would create.
       "tarvex: tarvex/hold.001.bak: cannot rewrite: Permission denied (error 75)\n"
       "tarvex: tarvex/hold.002.bak: cannot rewrite: Permission denied (error 75)\n",
       false,
       false,
       true},
      // Former fault: messages were held while every entry failed with 75.
      {"read-only report file: refused by the report check, before anything is held",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/HOLD.OUT", "a report\r\n");
         Chmod(bbs + "/HOLD.OUT", 0444);
       },
       {"Error # 75 Msg.#  Aborted ", StartLine("hold.002"), "Error # 75 Msg.#  Aborted ", summary},
       "tarvex: HOLD.OUT: cannot open for reading and writing: Permission denied (error 75)\n"
       // the second report check, and the clean-up at the finish
       "tarvex: HOLD.OUT: Permission denied (error 75) (and 2 times more)\n",
       false,
       false,
       false},
  };
  for (const PermissionCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Prepare();
    c.refuse(bbs_);
    const bool had_report = std::filesystem::exists(bbs_ + "/HOLD.OUT");
    const std::string report_before = had_report ? ReadWhole(bbs_ + "/HOLD.OUT") : "";
    std::string errors;
    const std::string console = Run(&errors);
    EXPECT_EQ(errors, c.errors);
    size_t at = 0;
    for (const std::string& part : c.console) {
      const size_t found = console.find(part, at);
      EXPECT_NE(found, std::string::npos) << "[" << part << "] in\n" << console;
      if (found != std::string::npos) at = found + part.size();
    }
    const bool rewritten[] = {ReadWhole(bbs_ + "/tarvex/hold.001") != kHold001,
                              ReadWhole(bbs_ + "/tarvex/hold.002") != kHold002};
    EXPECT_EQ(rewritten[0], c.hold001_rewritten);
    EXPECT_EQ(rewritten[1], c.hold002_rewritten);
    EXPECT_EQ(ReadWhole(bbs_ + "/mail/msgs.dat") != index_, c.index_changed);
    // Both files are as a sysop writes them: each rewrite keeps a backup
    // first, and a file not rewritten gets none.
    EXPECT_EQ(std::filesystem::exists(bbs_ + "/tarvex/hold.001.bak"), c.hold001_rewritten);
    EXPECT_EQ(std::filesystem::exists(bbs_ + "/tarvex/hold.002.bak"), c.hold002_rewritten);
    if (had_report && !c.index_changed) {
      EXPECT_EQ(ReadWhole(bbs_ + "/HOLD.OUT"), report_before);
    }
    EXPECT_EQ(TemporariesIn(bbs_ + "/tarvex"), Names{});
  }
}

// A sysop's trial run as root in the host's tree: every file the run
// replaces or creates stays the host user's, with its mode (a private
// configuration file's backup private too), and the host's next run as
// that user holds the new message. Former fault: HOLD.OUT, the rewritten
// configuration files and the created texts became root's, and every later
// run as the host's user failed with 75 and held nothing.
TEST_F(PermissionsTest, ARunAsRootLeavesTheBoardItsOwners) {
  if (!runner_->as_other_user()) GTEST_SKIP() << "only a run as root may take files from their owner";
  Prepare();
  Chmod(bbs_ + "/tarvex/hold.001", 0600);
  Chmod(bbs_ + "/tarvex/hold.002", 0640);
  std::filesystem::remove(bbs_ + "/mail/BB11.MSG");  // created by the run
  std::string errors;
  Run(&errors, nullptr, nullptr, 0, false);
  EXPECT_EQ(errors, "");
  ASSERT_TRUE(std::filesystem::exists(bbs_ + "/HOLD.OUT"));
  ASSERT_TRUE(std::filesystem::exists(bbs_ + "/tarvex/hold.001.bak"));
  for (const auto& e : std::filesystem::recursive_directory_iterator(bbs_)) {
    struct stat st;
    ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
    EXPECT_TRUE(st.st_uid == kNobody && st.st_gid == kNoGroup) << e.path() << " is " << st.st_uid << ":" << st.st_gid;
  }
  auto mode = [&](const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat((bbs_ + "/" + path).c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode("tarvex/hold.001"), 0600u);
  EXPECT_EQ(mode("tarvex/hold.001.bak"), 0600u);
  EXPECT_EQ(mode("tarvex/hold.002"), 0640u);
  EXPECT_EQ(mode("tarvex/hold.002.bak"), 0640u);

  // A new message, and the host's own run.
  const std::string index = ReadWhole(bbs_ + "/mail/msgs.dat");
  const RecordImage added = BuildRecord({12, 0, "ALL", "WW", "K3ABC", "For sale again"});
  WriteWhole(bbs_ + "/mail/msgs.dat", index + std::string(added.data(), added.size()));
  WriteWhole(bbs_ + "/mail/BB12.MSG", "a text\r\n");
  ASSERT_EQ(lchown((bbs_ + "/mail/BB12.MSG").c_str(), kNobody, kNoGroup), 0);
  const std::string console = Run(&errors);
  EXPECT_EQ(errors, "");
  EXPECT_NE(console.find(" 1 Files processed"), std::string::npos) << console;
  EXPECT_EQ(ReadWhole(bbs_ + "/mail/msgs.dat")[3 * kRecordSize + kStatusOffset], 1);  // message 12
}

// A sysop in the host's group runs the program on the host's board: a tree
// of the host's user (made-up ids, 2000:2000), its directories writable by
// the group, run as uid 2001 with 2000 among its groups. A user who may not
// give a file away may still give it a group of their own: every file the
// run replaces or creates keeps the board's group, with the replaced file's
// mode and, for a new file in a directory the group may write, the group's
// write bit, so that the host's next run writes them all and holds.
// Former fault: hold.001, its backup and the new HOLD.OUT came out
// 2001:2001 (HOLD.OUT 644), and the host's next runs failed with 75 at
// HOLD.OUT and held nothing.
TEST(HostGroupTest, ASysopInTheHostsGroupLeavesTheBoardTheGroups) {
  constexpr uid_t kHost = 2000;
  constexpr gid_t kHostGroup = 2000;
  constexpr uid_t kSysop = 2001;
  if (geteuid() != 0) GTEST_SKIP() << "only root may lay a tree of a made-up user and run as another";
  ScratchDir root("group");
  UnprivilegedRunner sysop(TARVEX_BINARY, root.path(), {kSysop, kSysop, {kHostGroup}});
  if (!sysop.usable()) GTEST_SKIP() << "setpriv is missing: the program cannot run as another user";
  const UnprivilegedRunner host(TARVEX_BINARY, root.path(), {kHost, kHostGroup, {}});
  const std::string bbs = root / "bbs";
  LaySmallBbs(bbs, kHold001, kHold002);
  std::filesystem::remove(bbs + "/mail/BB11.MSG");  // created by the run
  host.HandOver(bbs);
  for (const auto& e : std::filesystem::recursive_directory_iterator(bbs)) {
    Chmod(e.path().string(), e.is_directory() ? 0775 : 0664);
  }
  Chmod(bbs, 0775);
  Chmod(bbs + "/tarvex/hold.002", 0660);

  const BinaryRun run = sysop.Run(bbs, WithTestThreads({"/1/2/"}));
  EXPECT_EQ(run.err, "");
  auto status_of = [&](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat((bbs + "/" + path).c_str(), &st), 0) << path;
    return st;
  };
  const struct {
    const char* path;
    mode_t mode;
  } kKept[] = {
      {"tarvex/hold.001", 0664}, {"tarvex/hold.001.bak", 0664}, {"tarvex/hold.002", 0660},
      {"tarvex/hold.002.bak", 0660},
      // Created: the mode a new file gets, with the group's write bit.
      {"HOLD.OUT", 0664}, {"mail/BB11.MSG", 0664},
  };
  for (const auto& kept : kKept) {
    SCOPED_TRACE(kept.path);
    const struct stat st = status_of(kept.path);
    EXPECT_EQ(st.st_gid, kHostGroup) << st.st_uid << ":" << st.st_gid;
    EXPECT_EQ(st.st_mode & 07777, kept.mode) << std::oct << (st.st_mode & 07777);
  }

  // A new message, and the host's own run.
  const std::string index = ReadWhole(bbs + "/mail/msgs.dat");
  const RecordImage added = BuildRecord({12, 0, "ALL", "WW", "K3ABC", "For sale again"});
  WriteWhole(bbs + "/mail/msgs.dat", index + std::string(added.data(), added.size()));
  WriteWhole(bbs + "/mail/BB12.MSG", "a text\r\n");
  ASSERT_EQ(lchown((bbs + "/mail/BB12.MSG").c_str(), kHost, kHostGroup), 0);
  const BinaryRun next = host.Run(bbs, WithTestThreads({"/1/2/"}));
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(next.out.find("Error #"), std::string::npos) << next.out;
  EXPECT_EQ(ReadWhole(bbs + "/mail/msgs.dat")[3 * kRecordSize + kStatusOffset], 1);  // message 12
  EXPECT_NE(ReadWhole(bbs + "/HOLD.OUT").find("Msg.# 12 "), std::string::npos);
}

// A device node (a private one, made in the scratch tree), a FIFO or a link
// to either in place of the backup a rewrite replaces: the rewrite fails
// with 75, nothing is renamed, and the node is still what it was. Former
// fault: a hold.001.bak linked to /dev/null, run as root, made the system's
// /dev/null a regular file holding the sysop's criteria.
TEST_F(PermissionsTest, ASpecialFileInPlaceOfABackupIsNeverReplaced) {
  for (const NonRegularFileCase& c : NonRegularFileCases()) {
    SCOPED_TRACE(c.name);
    if (c.type == std::filesystem::file_type::character && geteuid() != 0) {
      GTEST_SKIP() << "a device node of its own needs root (mknod)";
    }
    Prepare();
    const std::string node = bbs_ + (c.through_link ? "/null" : "/tarvex/hold.001.bak");
    ASSERT_TRUE(MakeNonRegularFile(node, c.type));
    if (c.through_link) std::filesystem::create_symlink(node, bbs_ + "/tarvex/hold.001.bak");
    std::string errors;
    // As root when the test is: whom no file mode stops.
    const std::string console = Run(&errors, nullptr, nullptr, 0, false);
    EXPECT_NE(console.find("Error # 75 Msg.# 10 Aborted "), std::string::npos) << console;
    EXPECT_EQ(errors,
              "tarvex: tarvex/hold.001.bak: cannot rewrite what is not a regular file: Path/File access error (error "
              "75)\n");
    EXPECT_EQ(ReadWhole(bbs_ + "/tarvex/hold.001"), kHold001);
    EXPECT_EQ(std::filesystem::symlink_status(node).type(), c.type);
    EXPECT_EQ(TemporariesIn(bbs_ + "/tarvex"), Names{});
  }
}

}  // namespace
}  // namespace tarvex::reliability
