// A configuration file the sysop saves while a run is at work: the turn
// goes on under the rules it loaded, and the rewrite, which would put those
// rules back, leaves the file as saved. The sysop's save is played through
// the fault-injecting file system's observer, between two calls of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/program.h"
#include "index/index_record.h"
#include "testing/faulty_file_system.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

const std::string kHold001 = ConfigFileText("100", "search\r\nlook_one = \"NOTHING\"\r\n");
const std::string kHold002 = ConfigFileText("100", "search\r\nlook_one = \"SALE\"\r\n");
// The sysop's edit: a second block, for wanted ads.
const std::string kEdited =
    ConfigFileText("100", "search\r\nlook_one = \"SALE\"\r\nsearch\r\nlook_one = \"WANTED\"\r\n");

const std::string kChangedLine =
    "tarvex: tarvex/hold.002: changed since this run read it, so it is left as saved: not rewritten, and LAST_MSG "
    "not moved on, so that the next run examines the same messages under the rules as saved\n";

class SysopEditTest : public RunFixture {
 protected:
  void Lay() {
    LayStandardHost("");
    WriteFile("tarvex/hold.001", kHold001);
    WriteFile("tarvex/hold.002", kHold002);
    WriteIndex({{1},
                {101, 0, "ALL", "WW", "K1ABC", "For sale"},
                {102, 0, "ALL", "WW", "K2ABC", "Wanted: a rig"},
                {103, 0, "ALL", "WW", "K3ABC", "Sale of the year"},
                {104, 0, "ALL", "WW", "K4ABC", "Weather"}});
    for (uint16_t n = 101; n <= 104; ++n) WriteText(n, "a text\r\n");
  }

  // Runs `line` on the board; `save` is called once, before the first call
  // of the run for which `when` is true, once hold.002 has been opened.
  std::string RunWithASave(const std::string& line, const std::function<bool(const FsCall&)>& when,
                           const std::function<void()>& save) {
    FaultyFileSystem faulty(fs_);
    bool opened = false;
    bool saved = false;
    faulty.SetObserver([&](const FsCall& call) {
      if (saved) return;
      if (opened && when(call)) {
        saved = true;
        save();
      }
      opened = opened || (call.op == FsOp::kOpen && call.path.find("hold.002") != std::string::npos);
    });
    console_.out.clear();
    console_.err.clear();
    std::vector<std::string> args;
    for (size_t from = 0; from < line.size();) {
      const size_t end = std::min(line.find(' ', from), line.size());
      args.push_back(line.substr(from, end - from));
      from = end + 1;
    }
    Platform platform{faulty, clock_, console_};
    EXPECT_EQ(RunProgram(WithTestThreads(args), platform), 0);
    EXPECT_TRUE(saved) << "the save was never played";
    return console_.out;
  }

  // The messages whose records are marked held.
  std::vector<int> Held() const {
    const std::string index = ReadFile("mail/msgs.dat");
    std::vector<int> held;
    for (size_t off = kRecordSize; off + kRecordSize <= index.size(); off += kRecordSize) {
      if (index[off + kStatusOffset] % 2 != 0) {
        held.push_back(static_cast<unsigned char>(index[off]) | static_cast<unsigned char>(index[off + 1]) << 8);
      }
    }
    return held;
  }

  // The names in tarvex/, a backup or a temporary among them.
  std::vector<std::string> ProgramDirectory() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir() + "/tarvex")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

bool OpensTheIndex(const FsCall& call) {
  return call.op == FsOp::kOpen && call.path.find("msgs.dat") != std::string::npos;
}

TEST_F(SysopEditTest, AnEditSavedDuringTheRunStandsAndTheNextRunUsesIt) {
  const auto in_place = [this] { WriteFile("tarvex/hold.002", kEdited); };
  struct Case {
    const char* name;
    std::function<bool(const FsCall&)> when;
    std::function<void()> save;
    std::vector<int> held = {101, 103};  // under the rules loaded
    int held_next = 1;  // 102, wanted, by the next run
  };
  const Case cases[] = {
      {"saved in place while the scan starts", OpensTheIndex, in_place},
      // As most editors save: a new file renamed over the old one, while
      // the run holds the old one open.
      {"saved by a rename while the scan starts", OpensTheIndex,
       [this] {
         WriteFile("tarvex/hold.002.new", kEdited);
         std::filesystem::rename(dir() + "/tarvex/hold.002.new", dir() + "/tarvex/hold.002");
       }},
      {"saved right before the rewrite looks at the file",
       [](const FsCall& call) {
         return call.op == FsOp::kOpen && call.kind == OpenKind::kReadWrite &&
                call.path.find("hold.002") != std::string::npos;
       },
       in_place},
      // Between the length of the file and its bytes: the rules loaded are
      // the new ones, and the file stands all the same.
      {"saved while the run reads it",
       [](const FsCall& call) { return call.op == FsOp::kRead && call.path.find("hold.002") != std::string::npos; },
       in_place, {101, 102, 103}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lay();
    const std::string console = RunWithASave("/1/2/", c.when, c.save);
    // The console is the host's, as if nothing had been saved.
    EXPECT_EQ(console, StartLine("hold.001") + "\n" + StartLine("hold.002") + "\n" +
                           SummaryLine(static_cast<int>(c.held.size())));
    EXPECT_EQ(console_.err, kChangedLine);
    EXPECT_EQ(ReadFile("tarvex/hold.002"), kEdited);
    // hold.001 is rewritten as ever, the sysop's file kept as its backup.
    EXPECT_EQ(ProgramDirectory(), (std::vector<std::string>{"BADWORD.LST", "hold.001", "hold.001.bak", "hold.002"}))
        << "no backup of hold.002, no temporary";
    EXPECT_NE(ReadFile("tarvex/hold.001").find("last_msg =  104\r\n"), std::string::npos);
    // The holds of the turn stay; the next run examines the same messages
    // under the rules as saved, and passes the held ones over.
    EXPECT_EQ(Held(), c.held);
    const std::string report = ReadFile("HOLD.OUT");
    console_.err.clear();
    EXPECT_EQ(RunOutput("/2/"), StartLine("hold.002") + "\n" + SummaryLine(c.held_next));
    EXPECT_EQ(console_.err, "");
    EXPECT_EQ(Held(), (std::vector<int>{101, 102, 103}));
    EXPECT_EQ(ReadFile("HOLD.OUT").substr(0, report.size()), report);
    EXPECT_NE(ReadFile("HOLD.OUT").find("Msg.# 102 "), std::string::npos);
    EXPECT_EQ(ReadFile("HOLD.OUT").find("Msg.# 101 ", report.size()), std::string::npos) << "reported once";
    EXPECT_NE(ReadFile("tarvex/hold.002").find("last_msg =  104\r\n"), std::string::npos);
    EXPECT_NE(ReadFile("tarvex/hold.002").find("look_one = \"wanted\""), std::string::npos);
  }
}

TEST_F(SysopEditTest, AFileRemovedDuringTheRunIsNotWrittenAgain) {
  Lay();
  const std::string console =
      RunWithASave("/2/", OpensTheIndex, [this] { std::filesystem::remove(dir() + "/tarvex/hold.002"); });
  EXPECT_EQ(console, StartLine("hold.002") + "\n" + SummaryLine(2));
  EXPECT_EQ(console_.err, "tarvex: tarvex/hold.002: removed since this run read it, so it is not written again\n");
  EXPECT_FALSE(Exists("tarvex/hold.002"));
  EXPECT_FALSE(Exists("tarvex/hold.002.bak"));
}

// A dry run does what a run does, in memory: it tells that the file changed,
// writes it in no list of changes, and says so on standard error.
TEST_F(SysopEditTest, ADryRunDuringWhichTheFileIsSavedSaysItWouldNotBeRewritten) {
  Lay();
  const std::string out =
      RunWithASave("--dry-run /2/", OpensTheIndex, [this] { WriteFile("tarvex/hold.002", kEdited); });
  EXPECT_NE(out.find("TARVEX/hold.002: 2 messages would be held; it changed on disk while the dry run was at work, so "
                     "it would not be rewritten (the figures are those of the file as it was read)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("write  tarvex/hold.002"), std::string::npos) << out;
  EXPECT_EQ(console_.err, kChangedLine);
  EXPECT_EQ(ReadFile("tarvex/hold.002"), kEdited);
  EXPECT_EQ(Held(), std::vector<int>{});
}

}  // namespace
}  // namespace tarvex
