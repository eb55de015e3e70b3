// A whole run in-process on real files in a scratch directory: the input
// is a configuration file, a bad-word list, an index and a message text,
// separated by lines "@@". The run must end, change index records only as
// holding changes them, leave no temporary file, and leave each
// configuration file loadable when it rewrote it.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/program.h"
#include "config/config_loader.h"
#include "files/text_reader.h"
#include "fuzz/fuzz_support.h"
#include "index/index_record.h"
#include "platform/posix_platform.h"
#include "rules/run_error.h"

namespace {

using tarvex::fuzz::Check;

std::vector<std::string> Split(const std::string& bytes) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; parts.size() < 3 && (at = bytes.find("\n@@\n", start)) != std::string::npos; start = at + 4) {
    parts.push_back(bytes.substr(start, at - start));
  }
  parts.push_back(bytes.substr(start));
  parts.resize(4);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A few records and short texts reach every step of a run.
  if (size > 16 * 1024) return 0;
  const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char*>(data), size));
  const std::string& dir = tarvex::fuzz::FreshScratchDir();
  std::string index = parts[2].substr(0, 12 * tarvex::kRecordSize + 100);
  tarvex::WriteWhole(dir + "/PARMS.BB",
                               ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
  tarvex::WriteWhole(dir + "/tarvex/hold.001", parts[0]);
  tarvex::WriteWhole(dir + "/tarvex/hold.002", parts[0]);
  tarvex::WriteWhole(dir + "/tarvex/BADWORD.LST", parts[1]);
  tarvex::WriteWhole(dir + "/mail/msgs.dat", index);
  for (size_t off = 0; off + tarvex::kRecordSize <= index.size(); off += tarvex::kRecordSize) {
    const unsigned number = static_cast<uint8_t>(index[off]) | static_cast<uint8_t>(index[off + 1]) << 8;
    tarvex::WriteWhole(dir + "/mail/BB" + std::to_string(number) + ".MSG", parts[3]);
  }

  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  tarvex::PosixFileSystem fs;
  tarvex::FixedClock clock;
  tarvex::fuzz::NullConsole console;
  tarvex::Platform platform{fs, clock, console};
  const int status = tarvex::RunProgram({"/1/2/"}, platform);
  std::filesystem::current_path(previous);
  Check(status == 0, "the run ends with status 0");

  const std::string after = tarvex::ReadWhole(dir + "/mail/msgs.dat");
  Check(after.size() == index.size(), "the index keeps its length");
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == index[i]) continue;
    const size_t offset = i % tarvex::kRecordSize;
    const size_t record = i - offset;
    Check(record + tarvex::kRecordSize <= index.size(), "a partial record is never written");
    const auto was = static_cast<uint8_t>(index[record + tarvex::kStatusOffset]);
    Check(offset == tarvex::kStatusOffset || offset == tarvex::kHoldMarkOffset, "only status and mark change");
    Check(was % 2 == 0 && was <= 32, "only a record not yet held is held");
    Check(static_cast<uint8_t>(after[record + tarvex::kStatusOffset]) == was + 1, "status plus one");
    Check(static_cast<uint8_t>(after[record + tarvex::kHoldMarkOffset]) == tarvex::kHoldMark, "mark 139");
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    Check(entry.path().string().find(".tarvex-tmp") == std::string::npos, "no temporary is left behind");
  }
  for (const char* name : {"hold.001", "hold.002"}) {
    const std::string now = tarvex::ReadWhole(dir + "/tarvex/" + name);
    if (now == parts[0]) continue;
    tarvex::StringFile file(now, 0);
    tarvex::TextReader reader(&file, name);
    std::optional<tarvex::ConfigCriteria> loaded;
    try {
      loaded = tarvex::LoadConfigFile(reader);
    } catch (const tarvex::RunError&) {
    }
    Check(loaded.has_value(), "a rewritten configuration file loads");
  }
  return 0;
}
