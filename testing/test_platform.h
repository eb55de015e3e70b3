// The whole-run fixture: index records built from a scenario's fields, and a
// fixture that runs the whole program in-process in a temporary directory of
// real files, with the test twins of the clock and the console (twins.h).
#ifndef TARVEX_TESTING_TEST_PLATFORM_H_
#define TARVEX_TESTING_TEST_PLATFORM_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_record.h"
#include "platform/platform.h"
#include "platform/posix_platform.h"
#include "testing/string_file.h"
#include "testing/twins.h"

namespace tarvex {

// A message index record as a scenario states it; the bytes the program does
// not interpret get a fixed pattern so that any change to them shows.
struct RecordSpec {
  uint16_t number = 0;
  uint8_t status = 0;
  std::string to_call;
  std::string at_bbs;
  std::string sender;
  std::string title;
};

RecordImage BuildRecord(const RecordSpec& record);
std::string BuildIndex(const std::vector<RecordSpec>& specs);

// A temporary directory that is the current directory while the test runs.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Paths relative to the scratch directory; parents are created.
  void WriteFile(const std::string& path, std::string_view bytes);
  std::string ReadFile(const std::string& path) const;
  bool Exists(const std::string& path) const;
  void MakeDir(const std::string& path);
  // Removes everything in the scratch directory.
  void ClearScratch();
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string previous_cwd_;
};

// `args` with "--threads N" in front when the environment variable
// TARVEX_TEST_THREADS is N and they ask for a run: the suite runs again
// with the threads that search texts ahead of the scan forced on, however
// few the texts. Args that name their threads already are left as they
// are.
std::vector<std::string> WithTestThreads(std::vector<std::string> args);

// Runs the whole program in-process on the scratch directory.
class RunFixture : public ScratchDirTest {
 public:
  // For scenario tables, whose rows lay their files through the fixture.
  void File(const std::string& path, std::string_view bytes) { WriteFile(path, bytes); }
  void Dir(const std::string& path) { MakeDir(path); }

 protected:
  // A PARMS.BB naming the usual layout: program directory "tarvex/", index
  // "mail/msgs.dat", texts in "mail/", operator W1AW.
  void WriteStandardParms();
  // Empties the scratch directory, then lays the standard PARMS.BB and
  // `bad_words` as the word list.
  void LayStandardHost(std::string_view bad_words);
  void WriteIndex(const std::vector<RecordSpec>& specs) { WriteFile("mail/msgs.dat", BuildIndex(specs)); }
  void WriteText(uint16_t number, std::string_view text) {
    WriteFile("mail/BB" + std::to_string(number) + ".MSG", text);
  }
  // Arguments split on blanks.
  int Run(const std::string& command_tail = "");
  // What a run writes to the console (that of this run alone), and its exit
  // status in `*status` when asked.
  std::string RunOutput(const std::string& command_tail, int* status = nullptr);

  PosixFileSystem fs_;
  FixedClock clock_;
  CapturedConsole console_;
};

// A configuration file: the three header keys (an address only when given),
// then `blocks` (each "search" line with its keys) and "end_search".
std::string ConfigFileText(const std::string& last_msg, const std::string& blocks, const std::string& left = "",
                           const std::string& right = "");

// "SRV>:Tarvex V2.12B processing hold.001 started" and its 10 blanks.
std::string StartLine(const std::string& name);
// The run summary line with its line end, for the fixed clock's 14:05:09.
std::string SummaryLine(int held);

}  // namespace tarvex

#endif  // TARVEX_TESTING_TEST_PLATFORM_H_
