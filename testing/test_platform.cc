/*
 * Builds index bytes and host files for a scenario, then runs the program in-process on them.
 * SetUp makes a fresh directory the current one, the file helpers resolve their paths against it,
 * and TearDown goes back and deletes it. Run hands the fixture's own file system, clock and
 * console to RunProgram, so these carry over from one run to the next within a test.
 */
#include "testing/test_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cli/program.h"
#include "testing/file_bytes.h"

namespace tarvex {

RecordImage BuildRecord(const RecordSpec& record) {
  RecordImage image;
  // The pattern runs from 0x40 to 0x7C and repeats after 61 bytes; it goes in first so that the
  // fields below overwrite it.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(0x40 + i % 61);
  // Low byte first: 300 (0x012C) is stored as 2C 01.
  image[0] = static_cast<char>(record.number & 0xFF);
  image[1] = static_cast<char>(record.number >> 8);
  image[kStatusOffset] = static_cast<char>(record.status);
  // A length byte, then width bytes padded with zeros: W1AW at offset 9 gives 4 in byte 9, the
  // text in 10 to 13 and zeros in 14 and 15. A value must fit its width, as the length byte counts
  // all of it even where the text is cut.
  auto field = [&](size_t offset, size_t width, const std::string& value) {
    image[offset] = static_cast<char>(value.size());
    for (size_t i = 0; i < width; ++i) image[offset + 1 + i] = i < value.size() ? value[i] : '\0';
  };
  field(9, 6, record.to_call);
  field(16, 10, record.at_bbs);
  field(60, 6, record.sender);
  field(143, 128, record.title);
  return image;
}

std::string BuildIndex(const std::vector<RecordSpec>& specs) {
  std::string bytes;
  for (const RecordSpec& record : specs) {
    const RecordImage image = BuildRecord(record);
    bytes.append(image.data(), image.size());
  }
  return bytes;
}

void ScratchDirTest::SetUp() {
  // mkdtemp writes the chosen name into this array, so it must be writable.
  char tmpl[] = "/tmp/tarvex-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  previous_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_);
}

void ScratchDirTest::TearDown() {
  // The directory is left before it is removed, so that the process does not stay in a deleted
  // one.
  std::filesystem::current_path(previous_cwd_);
  RemoveTree(dir_);
}

void ScratchDirTest::WriteFile(const std::string& path, std::string_view bytes) {
  WriteWhole((std::filesystem::path(dir_) / path).string(), bytes);
}

std::string ScratchDirTest::ReadFile(const std::string& path) const {
  return ReadWhole((std::filesystem::path(dir_) / path).string());
}

bool ScratchDirTest::Exists(const std::string& path) const {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link exists.
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(dir_) / path, ec));
}

void ScratchDirTest::ClearScratch() {
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(entry.path());
}

void ScratchDirTest::MakeDir(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(dir_) / path);
}

void RunFixture::WriteStandardParms() {
  WriteFile("PARMS.BB",
            "; host parameters\r\n"
            ";TARVEX_DIR = tarvex/\r\n"
            "BB_SIGN = w1aw\r\n"
            "MSG_FILE = mail/msgs.dat\r\n"
            "MSG_DIR = mail/\r\n");
}

void RunFixture::LayStandardHost(std::string_view bad_words) {
  ClearScratch();
  WriteStandardParms();
  WriteFile("tarvex/BADWORD.LST", bad_words);
}

int RunFixture::Run(const std::string& command_tail) {
  std::vector<std::string> args;
  // Quotes mean nothing here, so an argument cannot hold a blank.
  std::istringstream in(command_tail);
  for (std::string arg; in >> arg;) args.push_back(arg);
  Platform platform{fs_, clock_, console_};
  return RunProgram(WithTestThreads(args), platform);
}

std::vector<std::string> WithTestThreads(std::vector<std::string> args) {
  const char* threads = std::getenv("TARVEX_TEST_THREADS");
  if (threads == nullptr || *threads == '\0') return args;
  // Only a run takes --threads (the other modes search no text, or search
  // on an overlay that no other thread can read); a test that chooses the
  // threads itself keeps its choice.
  for (const std::string& arg : args) {
    if (arg == "--check" || arg == "--dry-run" || arg == "--explain" || arg == "--test" || arg == "--threads") {
      return args;
    }
  }
  args.insert(args.begin(), {"--threads", threads});
  return args;
}

std::string RunFixture::RunOutput(const std::string& command_tail, int* status) {
  console_.out.clear();
  const int s = Run(command_tail);
  if (status != nullptr) *status = s;
  return console_.out;
}

std::string ConfigFileText(const std::string& last_msg, const std::string& blocks, const std::string& left,
                           const std::string& right) {
  // An empty value still gives its line, as "left_addr =" with no blank after it.
  auto key = [](const char* name, const std::string& value) {
    return std::string(name) + (value.empty() ? "" : " " + value) + "\r\n";
  };
  // blocks goes in as it stands and must end its own last line, or end_search would join it.
  return key("last_msg =", last_msg) + key("left_addr =", left) + key("right_addr =", right) + blocks +
         "end_search\r\n";
}

std::string StartLine(const std::string& name) {
  return "SRV>:Tarvex V2.12B processing " + name + " started          ";
}

std::string SummaryLine(int held) {
  // 31 blanks follow "processed": one in the literal and 30 added.
  return "SRV>:Tarvex ran at (14:05:09)  " + std::to_string(held) + " Files processed " + std::string(30, ' ') + "\n";
}

}  // namespace tarvex
