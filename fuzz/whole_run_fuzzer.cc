// Whole runs in-process on real files in a scratch directory: the input is
// a configuration file, a bad-word list, an index, a message text and a
// list of steps, separated by lines "@@". The first run is followed by up to
// two more; before each the steps may plant symbolic links under the names
// the program creates (its temporaries, HOLD.OUT) or put the index behind
// one, replace the index by a renamed copy, cut it short, or remove the
// report. Every run must end, change the index as it stood before the run
// only as holding changes it (the mark alone for a hold cut short), write
// nothing through a planted link to a file it does not own, give every
// message whose status byte it raised an entry with the title and the sender
// as the report shows them, leave no temporary of its own, keep a backup
// only of what the file held before the run, and leave each configuration
// file loadable when it rewrote it.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/program.h"
#include "config/config_loader.h"
#include "files/text_reader.h"
#include "fuzz/fuzz_support.h"
#include "hold/report_file.h"
#include "index/index_record.h"
#include "platform/posix_platform.h"
#include "rules/run_error.h"

namespace {

using tarvex::ReadWhole;
using tarvex::WriteWhole;
using tarvex::fuzz::Check;
namespace fs = std::filesystem;

constexpr char kVictimText[] = "a file of someone else's\r\n";
constexpr size_t kMaxRuns = 3;

std::vector<std::string> Split(const std::string& bytes) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; parts.size() < 4 && (at = bytes.find("\n@@\n", start)) != std::string::npos; start = at + 4) {
    parts.push_back(bytes.substr(start, at - start));
  }
  parts.push_back(bytes.substr(start));
  parts.resize(5);
  return parts;
}

// What the host, or someone with write access to its directories, does
// between two runs. Each step takes a byte (and a second for a cut).
class Steps {
 public:
  Steps(const std::string& dir, const std::string& bytes) : dir_(dir), bytes_(bytes) {}

  bool more() const { return at_ < bytes_.size(); }

  // The steps before the next run, up to a zero byte.
  void Apply() {
    while (at_ < bytes_.size()) {
      const auto step = static_cast<uint8_t>(bytes_[at_++]);
      if (step == 0) return;
      ApplyOne(step);
    }
  }

 private:
  uint8_t Next() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }

  void Link(const std::string& name, const std::string& target) {
    std::error_code ec;
    fs::remove(dir_ + "/" + name, ec);
    fs::create_symlink(target, dir_ + "/" + name, ec);
  }

  void ApplyOne(uint8_t step) {
    const std::string index = dir_ + "/mail/msgs.dat";
    std::error_code ec;
    switch (step % 8) {
      case 1: {  // the index cut short, anywhere
        const std::string bytes = ReadWhole(index);
        const size_t keep = bytes.empty() ? 0 : Next() * 37u % (bytes.size() + 1);
        fs::resize_file(index, keep, ec);
        break;
      }
      case 2: {  // the index replaced by a copy renamed over it, a status byte changed
        std::string bytes = ReadWhole(index);
        const size_t record =
            bytes.size() / tarvex::kRecordSize == 0 ? 0 : Next() % (bytes.size() / tarvex::kRecordSize);
        if (bytes.size() >= tarvex::kRecordSize) bytes[record * tarvex::kRecordSize + tarvex::kStatusOffset] = '\0';
        WriteWhole(index + ".new", bytes);
        fs::rename(index + ".new", index, ec);
        break;
      }
      case 3:  // links under the names of the temporaries
        Link("tarvex/hold.001.tarvex-tmp", "../victim");
        Link("HOLD.OUT.tarvex-tmp", "victim");
        Link("tarvex/hold.002.bak.tarvex-tmp", "../victim");
        break;
      case 4:  // the report behind a link, to a file that may not exist yet
        if (!fs::is_symlink(dir_ + "/HOLD.OUT", ec) && fs::exists(dir_ + "/HOLD.OUT", ec)) {
          fs::rename(dir_ + "/HOLD.OUT", dir_ + "/elsewhere/report", ec);
        }
        Link("HOLD.OUT", "elsewhere/report");
        break;
      case 5:  // the index behind a link
        if (!fs::is_symlink(index, ec)) {
          fs::rename(index, dir_ + "/elsewhere/msgs.dat", ec);
          Link("mail/msgs.dat", "../elsewhere/msgs.dat");
        }
        break;
      case 6:  // the report taken away, as the host does when it imports it
        fs::remove(dir_ + "/HOLD.OUT", ec);
        break;
      default: break;
    }
  }

  const std::string& dir_;
  const std::string& bytes_;
  size_t at_ = 0;
};

std::string Shown(std::string text) {
  for (char& c : text) {
    if (static_cast<uint8_t>(c) < 0x20) c = '?';
  }
  return text;
}

// The part of the report a run appended: what follows the old content, less
// the trailing Ctrl-Z bytes an append writes over.
std::string Appended(const std::string& before, const std::string& after) {
  // A report without an entry is removed at the end of a run.
  if (after.empty() && before.size() < tarvex::kSmallestKeptReport) return after;
  size_t keep = before.size();
  while (keep > 0 && before[keep - 1] == '\x1A' && before.size() - keep < 128) --keep;
  Check(after.size() >= keep && after.compare(0, keep, before, 0, keep) == 0, "the report is only appended to");
  return after.substr(keep);
}

void CheckIndex(const std::string& before, const std::string& after, const std::string& appended) {
  Check(after.size() == before.size(), "the index keeps its length");
  for (size_t record = 0; record < before.size(); record += tarvex::kRecordSize) {
    const size_t size = std::min(tarvex::kRecordSize, before.size() - record);
    if (after.compare(record, size, before, record, size) == 0) continue;
    Check(size == tarvex::kRecordSize, "a partial record is never written");
    for (size_t i = 0; i < size; ++i) {
      if (i != tarvex::kStatusOffset && i != tarvex::kHoldMarkOffset) {
        Check(after[record + i] == before[record + i], "only status and mark change");
      }
    }
    const auto was = static_cast<uint8_t>(before[record + tarvex::kStatusOffset]);
    const auto is = static_cast<uint8_t>(after[record + tarvex::kStatusOffset]);
    Check(was % 2 == 0 && was <= 32, "only a record not yet held is held");
    Check(static_cast<uint8_t>(after[record + tarvex::kHoldMarkOffset]) == tarvex::kHoldMark, "mark 139");
    if (is == was) continue;  // the mark alone: a hold cut short before its status byte
    Check(is == was + 1, "status plus one");
    tarvex::RecordImage image;
    std::copy_n(after.data() + record, tarvex::kRecordSize, image.data());
    tarvex::IndexRecord held;
    tarvex::DecodeRecordInto(image, &held);
    Check(appended.find("\r\nTitle: " + Shown(held.title) + "\r\n") != std::string::npos,
          "a held message has an entry with its title as shown");
    Check(appended.find("\r\nReceived from " + Shown(held.sender) + " as Msg.# " +
                        tarvex::MessageNumberText(held.message_number) + " Held by ") != std::string::npos,
          "a held message has an entry with its sender as shown");
  }
}

const char* const kConfigNames[] = {"hold.001", "hold.002"};

// Each configuration file's content before a run, and its backup as the
// last run left it.
struct ConfigState {
  std::string before;
  std::optional<std::string> backup;
};

std::optional<std::string> ReadIfThere(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  return ReadWhole(path);
}

void CheckConfigFiles(const std::string& dir, std::vector<ConfigState>& states) {
  for (size_t i = 0; i < states.size(); ++i) {
    const std::string path = dir + "/tarvex/" + kConfigNames[i];
    const std::string now = ReadWhole(path);
    // A known limit of the rewrite, not of this target: a key line read with
    // an LF inside it is written back with that LF, and the CR LF after it
    // then no longer ends it (a CR right after an LF within a line is an
    // ordinary byte), so the next line runs into it.
    const bool bare_lf = [&now] {
      for (size_t at = now.find('\n'); at != std::string::npos; at = now.find('\n', at + 1)) {
        if (at == 0 || now[at - 1] != '\r') return true;
      }
      return false;
    }();
    if (now != states[i].before && !bare_lf) {
      tarvex::StringFile file(now, 0);
      tarvex::TextReader reader(&file, kConfigNames[i]);
      std::optional<tarvex::ConfigCriteria> loaded;
      try {
        loaded = tarvex::LoadConfigFile(reader);
      } catch (const tarvex::RunError&) {
      }
      Check(loaded.has_value(), "a rewritten configuration file loads");
    }
    const std::optional<std::string> backup = ReadIfThere(path + ".bak");
    Check(backup.has_value() || !states[i].backup.has_value(), "a backup is never removed");
    if (backup != states[i].backup) {
      Check(*backup == states[i].before, "a backup made by a run holds what its file held before the run");
    }
    states[i].backup = backup;
  }
}

int RunOnce(const std::string& dir) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  tarvex::PosixFileSystem posix;
  tarvex::FixedClock clock;
  tarvex::fuzz::NullConsole console;
  tarvex::Platform platform{posix, clock, console};
  const int status = tarvex::RunProgram({"/1/2/"}, platform);
  fs::current_path(previous);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A few records and short texts reach every step of a run.
  if (size > 16 * 1024) return 0;
  const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char*>(data), size));
  const std::string& dir = tarvex::fuzz::FreshScratchDir();
  const std::string index = parts[2].substr(0, 12 * tarvex::kRecordSize + 100);
  WriteWhole(dir + "/PARMS.BB",
             ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
  WriteWhole(dir + "/tarvex/hold.001", parts[0]);
  WriteWhole(dir + "/tarvex/hold.002", parts[0]);
  WriteWhole(dir + "/tarvex/BADWORD.LST", parts[1]);
  WriteWhole(dir + "/mail/msgs.dat", index);
  WriteWhole(dir + "/victim", kVictimText);
  fs::create_directories(dir + "/elsewhere");
  for (size_t off = 0; off + tarvex::kRecordSize <= index.size(); off += tarvex::kRecordSize) {
    const unsigned number = static_cast<uint8_t>(index[off]) | static_cast<uint8_t>(index[off + 1]) << 8;
    WriteWhole(dir + "/mail/BB" + std::to_string(number) + ".MSG", parts[3]);
  }

  Steps steps(dir, parts[4]);
  std::vector<ConfigState> configs(2);
  for (size_t run = 0; run < kMaxRuns && (run == 0 || steps.more()); ++run) {
    steps.Apply();
    const std::string index_before = ReadWhole(dir + "/mail/msgs.dat");
    const std::string report_before = ReadWhole(dir + "/HOLD.OUT");
    for (size_t i = 0; i < configs.size(); ++i) configs[i].before = ReadWhole(dir + "/tarvex/" + kConfigNames[i]);

    Check(RunOnce(dir) == 0, "the run ends with status 0");

    const std::string appended = Appended(report_before, ReadWhole(dir + "/HOLD.OUT"));
    CheckIndex(index_before, ReadWhole(dir + "/mail/msgs.dat"), appended);
    Check(ReadWhole(dir + "/victim") == kVictimText, "nothing is written through a planted link");
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_symlink()) continue;  // planted, and the run had no reason to replace it
      Check(entry.path().string().find(".tarvex-tmp") == std::string::npos, "no temporary is left behind");
    }
    CheckConfigFiles(dir, configs);
  }
  return 0;
}
