// A generated BBS for the reliability tests and the checks that every state
// of its files must pass, whatever moment a run was stopped at: a parameter
// file, three configuration files (two already in the form a rewrite gives
// them, so that a rewrite changes only their LAST_MSG line, and one as a
// sysop writes it, which its first rewrite keeps as a backup), a bad-word
// list, an index of a few hundred to a few thousand records and their
// message texts, some long, some missing.
//
// Header-only: it is shared by several test files of tarvex_tests.
#ifndef TARVEX_TESTS_RELIABILITY_TEST_BBS_H_
#define TARVEX_TESTS_RELIABILITY_TEST_BBS_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli/program.h"
#include "config/config_loader.h"
#include "config/config_rewrite.h"
#include "index/index_record.h"
#include "platform/posix_platform.h"
#include "rules/run_error.h"
#include "run/run_state.h"
#include "testing/file_bytes.h"
#include "testing/test_platform.h"
#include "testing/unprivileged_run.h"

namespace tarvex::reliability {

inline constexpr const char* kIndexPath = "mail/msgs.dat";
inline constexpr const char* kReportPath = "HOLD.OUT";
// In the name of every temporary of a replacement ("hold.001.tarvex-tmp."
// and random characters).
inline constexpr const char* kTemporaryMark = ".tarvex-tmp";

// The names of the temporaries of replacements in the directory `dir`.
inline std::vector<std::string> TemporariesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find(kTemporaryMark) != std::string::npos) names.push_back(name);
  }
  return names;
}
using Names = std::vector<std::string>;

// A factor for the number of seeded cases, from TARVEX_STRESS (default 1),
// so that a long run is the same tests with more seeds.
inline int StressFactor() {
  const char* text = std::getenv("TARVEX_STRESS");
  const int n = text == nullptr ? 1 : std::atoi(text);
  return n < 1 ? 1 : n;
}

// A directory of its own, on a memory file system when there is one (the
// tests copy and rewrite many megabytes), removed with everything in it.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "rel") {
    const std::string base = std::filesystem::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0
                                 ? "/dev/shm"
                                 : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/tarvex-" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp " << pattern;
      return;
    }
    path_ = pattern;
  }
  ~ScratchDir() { RemoveTree(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Every regular file under `dir`, by its path relative to `dir`.
using Tree = std::map<std::string, std::string>;

// With `skip_texts`, message texts (mail/BB*) are listed but not read: the
// program only ever creates them.
inline Tree ReadTree(const std::string& dir, bool skip_texts = false) {
  Tree tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(e.path(), dir).string();
    tree[name] = skip_texts && name.rfind("mail/BB", 0) == 0 ? std::string() : ReadWhole(e.path().string());
  }
  return tree;
}

inline void CopyTree(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// Runs the whole program in-process in `dir` (it becomes the current
// directory for the run) on `fs`.
// `console_out` gets standard output, `errors_out` standard error.
inline int RunIn(const std::string& dir, FileSystem& fs, const std::vector<std::string>& args,
                 std::string* console_out = nullptr, std::string* errors_out = nullptr) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  FixedClock clock;
  CapturedConsole console;
  Platform platform{fs, clock, console};
  const int status = RunProgram(WithTestThreads(args), platform);
  std::filesystem::current_path(previous);
  if (console_out != nullptr) *console_out = console.out;
  if (errors_out != nullptr) *errors_out = console.err;
  return status;
}

// The small BBS of the fault, full-disk and permission tests: messages 10
// ("For sale", from K1ABC) and 11 ("Hello", from K2ABC) with short texts, a
// one-word list, hold.001 and hold.002 as given. Returns the index bytes.
inline std::string LaySmallBbs(const std::string& dir, const std::string& hold001, const std::string& hold002) {
  WriteWhole(dir + "/PARMS.BB",
             ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
  WriteWhole(dir + "/tarvex/hold.001", hold001);
  WriteWhole(dir + "/tarvex/hold.002", hold002);
  WriteWhole(dir + "/tarvex/BADWORD.LST", "spam\r\n");
  const std::string index =
      BuildIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}, {11, 0, "ALL", "WW", "K2ABC", "Hello"}});
  WriteWhole(dir + "/mail/msgs.dat", index);
  WriteWhole(dir + "/mail/BB10.MSG", "a text\r\n");
  WriteWhole(dir + "/mail/BB11.MSG", "a text\r\n");
  return index;
}

// In place of the small BBS's index, `count` messages "For sale" from K1ABC
// to ALL@WW after record 1, numbered up to `newest`, each with a short text:
// a run of holds for the tests of a batch. Returns the index bytes.
inline std::string LaySaleMessages(const std::string& dir, int count, uint16_t newest) {
  std::vector<RecordSpec> records{{1}};
  for (int i = count - 1; i >= 0; --i) {
    const auto number = static_cast<uint16_t>(newest - i);
    records.push_back({number, 0, "ALL", "WW", "K1ABC", "For sale"});
    WriteWhole(dir + "/mail/BB" + std::to_string(number) + ".MSG", "a text\r\n");
  }
  const std::string index = BuildIndex(records);
  WriteWhole(dir + "/mail/msgs.dat", index);
  return index;
}

// A configuration file of the small BBS: from message 5 on, one search block
// holding titles with `subject`.
inline std::string SmallBbsConfig(const std::string& subject) {
  return ConfigFileText("5", "search\r\nlook_one = \"" + subject + "\"\r\n");
}

struct BbsOptions {
  uint32_t seed = 1;
  int records = 3000;  // besides record 1, which is never examined
  // Texts: most of a few kilobytes, some empty or missing, a few long.
  int long_text_percent = 2;
  int long_text_bytes = 160 * 1024;
};

// What the generator put where, for the checks.
struct Bbs {
  struct Config {
    std::string name;  // "hold.001", in tarvex/
    std::string formed_path;  // as the program forms it: "TARVEX/hold.001"
    std::string original;
    bool own_form = true;  // else the sysop's, kept as a backup by the first rewrite
    ConfigCriteria criteria;
    float original_last = 0;
  };
  std::vector<Config> configs;
  std::string index;  // original bytes
  std::map<int, std::string> titles;  // message number -> title
  std::vector<std::string> args;  // the command line that runs every configuration file
  uint16_t newest = 0;  // the newest examinable message number
};

inline ConfigCriteria LoadCriteria(const std::string& text) {
  StringFile file(text);
  TextReader reader(&file, "config");
  const std::optional<ConfigCriteria> criteria = LoadConfigFile(reader);
  EXPECT_TRUE(criteria.has_value()) << text;
  return criteria.value_or(ConfigCriteria{});
}

inline std::string RenderAt(const Bbs::Config& config, float last) {
  return RenderConfigFile(config.formed_path, "TARVEX/", config.criteria, last, kVersionText);
}

inline Bbs BuildBbs(const std::string& dir, const BbsOptions& options) {
  std::mt19937 rng(options.seed);
  auto pick = [&rng](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
  Bbs bbs;
  WriteWhole(dir + "/PARMS.BB",
             "; host parameters\r\n;TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\n"
             "MSG_DIR = mail/\r\n");
  WriteWhole(dir + "/tarvex/BADWORD.LST", "spam, %viagra%\r\nlottery\r\nbitcoin\r\n");

  // Message numbers rise with the record number, with gaps.
  std::vector<RecordSpec> records{{1, 0, "ALL", "WW", "W1AW", "record one is never examined"}};
  const std::vector<std::string> to_calls = {"ALL", "ALL", "KIDS", "SYSOP", "all", "W2XYZ"};
  const std::vector<std::string> at_bbses = {"WW", "WW", "WWX", "NA", "EU", ""};
  const std::vector<std::string> senders = {"K1ABC", "K9OK", "N0CALL", "W3ZZZ", "k9ok", "DL1XX"};
  const std::vector<std::string> subjects = {"For sale", "FREE stuff", "Lottery win", "Urgent news", "Meeting",
                                             "Hello",    "Weather",    "Propagation", "Net report",  "Swap"};
  const std::vector<std::string> words = {"hello ", "radio ", "antenna ", "SPAM ", "weather ", "lottery ",
                                          "73 ",    "de ",    "bitcoin ", "QSL "};
  uint16_t number = 100;
  for (int r = 0; r < options.records; ++r) {
    number = static_cast<uint16_t>(number + std::uniform_int_distribution<int>(1, 3)(rng));
    RecordSpec record;
    record.number = number;
    // Mostly not yet held; some held already, some outside what the scan
    // looks at, and the edges 32 and 33.
    const int s = std::uniform_int_distribution<int>(0, 99)(rng);
    record.status = static_cast<uint8_t>(s < 70 ? 0 : s < 80 ? 2 * std::uniform_int_distribution<int>(1, 16)(rng)
                                                : s < 88 ? 1 + 2 * std::uniform_int_distribution<int>(0, 16)(rng)
                                                : s < 94 ? 34 + s
                                                         : 32 + s % 2);
    record.to_call = pick(to_calls);
    record.at_bbs = pick(at_bbses);
    record.sender = pick(senders);
    record.title = pick(subjects) + " #" + std::to_string(number);
    if (chance(5)) record.title += std::string(100, 'x');  // cut at 128 by the record
    if (record.title.size() > 128) record.title.resize(128);
    bbs.titles[number] = record.title;
    records.push_back(record);

    const std::string text_path = dir + "/mail/BB" + std::to_string(number) + ".MSG";
    const int t = std::uniform_int_distribution<int>(0, 99)(rng);
    if (t < 5) continue;  // missing: the program creates it empty
    size_t length = t < 10 ? static_cast<size_t>(t % 2)
                           : std::uniform_int_distribution<size_t>(200, 4000)(rng);
    if (chance(options.long_text_percent)) length = static_cast<size_t>(options.long_text_bytes);
    std::string text;
    while (text.size() < length) text += pick(words);
    text.resize(length);
    // Bad words land near the start, the middle or the very end of a text.
    if (length > 40 && chance(20)) text.replace(length - 8, 6, "Lotter");
    WriteWhole(text_path, text);
  }
  bbs.index = BuildIndex(records);
  WriteWhole(dir + "/" + kIndexPath, bbs.index);
  bbs.newest = number;

  const std::string middle = std::to_string(100 + options.records);
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"hold.001",
       "last_msg = 0\r\nleft_addr =\r\nright_addr =\r\nsearch\r\nlook_one = \"SALE\" \"FREE\"\r\n"
       "look_two = \"LOTTERY\"\r\nsearch\r\nlook_one = \"URGENT\"\r\naccept_call = \"K9OK\"\r\nend_search\r\n"},
      {"hold.002", "last_msg = " + middle +
                       "\r\nleft_addr = ALL\r\nright_addr = WW%\r\nsearch\r\nlook_one = \"*\"\r\n"
                       "accept_call = \"DL1XX\"\r\nend_search\r\n"},
      {"hold.003", "last_msg = 50\r\nleft_addr =\r\nright_addr = W\r\nsearch\r\nlook_two = \"MEETING\"\r\n"
                   "end_search\r\n"},
  };
  for (const auto& [name, source] : sources) {
    Bbs::Config config;
    config.name = name;
    config.formed_path = "TARVEX/" + name;
    config.criteria = LoadCriteria(source);
    config.original_last = config.criteria.last_checked;
    config.own_form = name != "hold.003";
    config.original = config.own_form ? RenderAt(config, config.original_last) : source;
    WriteWhole(dir + "/tarvex/" + name, config.original);
    bbs.configs.push_back(std::move(config));
  }
  bbs.args = {"/1/2/3/"};
  return bbs;
}

// Message numbers of the records of `index` whose status byte is odd and was
// even in `original` (held since).
inline uint16_t NumberOf(const std::string& index, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(index[offset]) | static_cast<uint8_t>(index[offset + 1]) << 8);
}

// The result of checking one state of the BBS.
struct StateReport {
  std::vector<std::string> problems;
  std::set<int> held;  // messages held since the original state
  std::set<int> marked;  // messages whose record has the hold mark alone: a hold stopped before its status byte
  std::set<int> reported;  // messages with a report entry
  std::set<int> repeated;  // messages with more than one
  int torn_entries = 0;
  std::map<std::string, float> last_checked;  // per configuration file
};

// With `removed`, the host has packed the index meanwhile, leaving out the
// records of those messages: each record is then compared with the original
// record of its message, wherever that stood.
inline void CheckIndex(const Bbs& bbs, const std::string& now, StateReport& report,
                       const std::set<int>* removed = nullptr) {
  const size_t removed_bytes = removed == nullptr ? 0 : removed->size() * kRecordSize;
  if (now.size() + removed_bytes != bbs.index.size()) {
    report.problems.push_back("index size " + std::to_string(now.size()) + ", was " +
                              std::to_string(bbs.index.size()));
    return;
  }
  std::map<int, size_t> original_at;  // message number -> offset in the original
  if (removed != nullptr) {
    for (size_t off = 0; off < bbs.index.size(); off += kRecordSize) original_at[NumberOf(bbs.index, off)] = off;
  }
  for (size_t off = 0; off < now.size(); off += kRecordSize) {
    const std::string where = "record at " + std::to_string(off) + ": ";
    size_t from = off;
    if (removed != nullptr) {
      const auto it = original_at.find(NumberOf(now, off));
      if (it == original_at.end() || removed->count(it->first) != 0) {
        report.problems.push_back(where + "a message the index did not hold, or one the host removed");
        continue;
      }
      from = it->second;
    }
    bool other = false;
    for (size_t i = 0; i < kRecordSize; ++i) {
      if (i != kStatusOffset && i != kHoldMarkOffset && now[off + i] != bbs.index[from + i]) other = true;
    }
    if (other) report.problems.push_back(where + "a byte other than the status and the hold mark changed");
    const auto was = static_cast<uint8_t>(bbs.index[from + kStatusOffset]);
    const auto is = static_cast<uint8_t>(now[off + kStatusOffset]);
    const auto mark_was = static_cast<uint8_t>(bbs.index[from + kHoldMarkOffset]);
    const auto mark_is = static_cast<uint8_t>(now[off + kHoldMarkOffset]);
    if (was == is && mark_was == mark_is) continue;
    if (from == 0) report.problems.push_back(where + "record 1 changed");
    // A hold stopped between its two writes: the mark is set and the status
    // still says not held, so the next run holds the message.
    if (was == is && mark_is == kHoldMark && was % 2 == 0 && was <= 32) {
      report.marked.insert(NumberOf(now, off));
      continue;
    }
    if (was % 2 != 0 || was > 32) {
      report.problems.push_back(where + "status " + std::to_string(was) + " changed to " + std::to_string(is));
    } else if (is == was + 2) {
      report.problems.push_back(where + "held twice (status " + std::to_string(was) + " -> " +
                                std::to_string(is) + ")");
    } else if (is != was + 1 || mark_is != kHoldMark) {
      report.problems.push_back(where + "status " + std::to_string(was) + "->" + std::to_string(is) + ", mark " +
                                std::to_string(mark_was) + "->" + std::to_string(mark_is));
    } else {
      report.held.insert(NumberOf(now, off));
    }
  }
}

inline std::vector<std::string> SplitCrLf(const std::string& text, std::string* tail) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  *tail = text.substr(start);
  return lines;
}

// HOLD.OUT: the header, then whole entries; an entry cut short may stand
// only where a run was stopped while writing it.
// `title_ok`, when given, judges the title of each entry in place of the
// generated titles.
inline void CheckReport(const Bbs& bbs, const Tree& tree, StateReport& report,
                        const std::function<bool(int, const std::string&)>& title_ok = {}) {
  const auto it = tree.find(kReportPath);
  if (it == tree.end()) return;
  const std::string header = "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n";
  const std::string& text = it->second;
  const size_t start = header.size();
  if (text.compare(0, header.size(), header) != 0) {
    report.problems.push_back("report does not begin with its header: [" + text.substr(0, 60) + "]");
    return;
  }
  std::string tail;
  const std::vector<std::string> lines = SplitCrLf(text.substr(start), &tail);
  auto begins = [&lines](size_t i, const char* prefix) { return i < lines.size() && lines[i].rfind(prefix, 0) == 0; };
  auto torn = [&](const std::string& why) {
    ++report.torn_entries;
    if (report.torn_entries > 1) report.problems.push_back("report entry cut short: " + why);
  };
  // An entry: "", "Title: ", "Address ( ", "Received from ", maybe "Found
  // the string ( ", "". An entry cut short runs into the next one, whose
  // first empty line then ends the cut line: the next entry starts at its
  // title line.
  size_t i = 0;
  bool after_torn = false;
  while (i < lines.size()) {
    size_t t = i;
    if (lines[i].empty() && begins(i + 1, "Title: ")) {
      t = i + 1;
    } else if (!(after_torn && begins(i, "Title: "))) {
      torn("line " + std::to_string(i) + " [" + lines[i] + "]");
      for (++i; i < lines.size() && !begins(i, "Title: "); ++i) {
      }
      after_torn = true;
      continue;
    }
    const std::string title = lines[t].substr(7);
    size_t j = t + 1;
    int number = -1;
    if (begins(j, "Address ( ") && begins(j + 1, "Received from ")) {
      const size_t at = lines[j + 1].find(" as Msg.# ");
      if (at != std::string::npos) number = std::atoi(lines[j + 1].c_str() + at + 10);
      j += 2;
      if (begins(j, "Found the string ( ")) ++j;
    }
    if (number < 0 || j >= lines.size() || !lines[j].empty()) {
      torn("entry titled [" + title + "]");
      for (i = t + 1; i < lines.size() && !begins(i, "Title: "); ++i) {
      }
      after_torn = true;
      continue;
    }
    i = j + 1;
    after_torn = false;
    const auto known = bbs.titles.find(number);
    if (title_ok ? !title_ok(number, title) : known == bbs.titles.end() || known->second != title) {
      report.problems.push_back("report entry for message " + std::to_string(number) + " titled [" + title + "]");
    }
    if (!report.reported.insert(number).second) report.repeated.insert(number);
  }
  if (!tail.empty() && !after_torn) torn("unterminated last line");
}

// The checks of a state after a run was stopped anywhere. With `finished`,
// the state after a run that ended normally.
//
// A held message (its status byte raised) must have its entry: the entry is
// written and made durable before the status byte. The other way round, an
// entry may stand for a message whose hold was stopped after its entry and
// before its status byte, whose record then has the hold mark alone (with
// `holds_may_be_lost`, not even that); the
// next run holds it and reports it again, so such an entry may stand twice.
// With `holds_may_be_lost`, a hold's bytes may be gone from the index with
// its entry standing: the power failed before the index was made durable,
// or a host renamed in a copy of the index that lacked them after the turn
// that made them had ended with an error (its LAST_MSG kept). With
// `removed`, the messages a packing host left out of the index (see
// CheckIndex).
inline StateReport CheckState(const Bbs& bbs, const std::string& dir, bool finished, bool holds_may_be_lost = false,
                              const std::set<int>* removed = nullptr) {
  StateReport report;
  const Tree tree = ReadTree(dir, true);
  const auto index = tree.find(kIndexPath);
  if (index == tree.end()) {
    report.problems.push_back("index missing");
  } else {
    CheckIndex(bbs, index->second, report, removed);
  }
  for (const Bbs::Config& config : bbs.configs) {
    const auto file = tree.find("tarvex/" + config.name);
    if (file == tree.end()) {
      report.problems.push_back(config.name + " missing");
      continue;
    }
    float last = config.original_last;
    if (file->second != config.original) {
      // Whole new content: exactly what a rewrite renders for some LAST_MSG.
      StringFile in(file->second);
      TextReader reader(&in, config.name);
      std::optional<ConfigCriteria> loaded;
      try {
        loaded = LoadConfigFile(reader);
      } catch (const RunError&) {
      }
      if (!loaded || RenderAt(config, loaded->last_checked) != file->second) {
        report.problems.push_back(config.name + " is neither its old content nor a whole new one: [" +
                                  file->second.substr(0, 200) + "]");
        continue;
      }
      last = loaded->last_checked;
    }
    report.last_checked[config.name] = last;
    // A backup is the sysop's file whole, and only a file in another form
    // than the rewrite's own gets one.
    const auto backup = tree.find("tarvex/" + config.name + ".bak");
    if (backup != tree.end() && (config.own_form || backup->second != config.original)) {
      report.problems.push_back(config.name + ".bak is not the sysop's file: [" + backup->second.substr(0, 200) + "]");
    }
  }
  int temporaries = 0;
  for (const auto& [name, content] : tree) {
    if (name.find(kTemporaryMark) != std::string::npos) {
      ++temporaries;
      if (finished) report.problems.push_back("temporary left behind: " + name);
    }
  }
  if (temporaries > static_cast<int>(bbs.configs.size())) report.problems.push_back("temporaries pile up");
  CheckReport(bbs, tree, report);
  for (const int n : report.reported) {
    if (removed != nullptr && removed->count(n) != 0) continue;
    if (report.held.count(n) == 0 && report.marked.count(n) == 0 && !holds_may_be_lost) {
      report.problems.push_back("message " + std::to_string(n) + " reported, neither held nor marked");
    }
  }
  for (const int n : report.held) {
    if (report.reported.count(n) == 0) report.problems.push_back("message " + std::to_string(n) + " held, not reported");
  }
  return report;
}

// What one uninterrupted run gives, and which messages each configuration
// file holds when it runs alone: what the checks of a stopped run need.
struct Reference {
  std::set<int> held;
  std::set<int> reported;
  std::string index;  // after the run
  std::map<std::string, std::string> configs;  // after the run, backups included
  std::map<std::string, std::set<int>> held_alone;
};

// No configuration file's LAST_MSG may stand past a message that its
// criteria hold and that is not held: its next scan would never come back
// to it.
inline void CheckNoHoldPassedOver(const Bbs& bbs, const Reference& ref, StateReport& report) {
  for (const Bbs::Config& config : bbs.configs) {
    const auto last = report.last_checked.find(config.name);
    if (last == report.last_checked.end()) continue;
    for (const int n : ref.held_alone.at(config.name)) {
      if (static_cast<float>(n) <= last->second && report.held.count(n) == 0) {
        report.problems.push_back(config.name + " stands at " + std::to_string(last->second) + " past message " +
                                  std::to_string(n) + ", which is not held");
      }
    }
  }
}

// After the last run: what one uninterrupted run gives; every message it
// reports is reported (a repeat of an entry whose hold was cut short is
// allowed).
inline void CheckMatchesReference(const Reference& ref, const std::string& dir, StateReport& report) {
  for (const int n : ref.reported) {
    if (report.reported.count(n) == 0) report.problems.push_back("message " + std::to_string(n) + " not reported");
  }
  if (!report.marked.empty()) {
    report.problems.push_back(std::to_string(report.marked.size()) + " records keep the hold mark alone");
  }
  if (report.held != ref.held) {
    report.problems.push_back("held " + std::to_string(report.held.size()) + " messages, an uninterrupted run " +
                              std::to_string(ref.held.size()));
  }
  if (ReadWhole(dir + "/" + kIndexPath) != ref.index) report.problems.push_back("index differs from the reference");
  for (const auto& [name, content] : ref.configs) {
    if (ReadWhole(dir + "/tarvex/" + name) != content) report.problems.push_back(name + " differs from the reference");
  }
}

inline std::string Describe(const StateReport& report, size_t limit = 8) {
  std::string out;
  for (size_t i = 0; i < report.problems.size() && i < limit; ++i) out += "\n  " + report.problems[i];
  if (report.problems.size() > limit) out += "\n  ... " + std::to_string(report.problems.size() - limit) + " more";
  return out;
}

// Runs the program with `args` in `dir` to its end.
using Runner = std::function<void(const std::string& dir, const std::vector<std::string>& args)>;

inline Reference MakeReference(const std::string& template_dir, const Bbs& bbs, const Runner& run) {
  Reference ref;
  {
    ScratchDir dir("ref");
    CopyTree(template_dir, dir.path());
    run(dir.path(), bbs.args);
    const StateReport report = CheckState(bbs, dir.path(), true);
    EXPECT_TRUE(report.problems.empty()) << "uninterrupted run:" << Describe(report);
    EXPECT_TRUE(report.repeated.empty() && report.marked.empty() && report.torn_entries == 0)
        << "an uninterrupted run reports each hold once and completes it";
    ref.held = report.held;
    ref.reported = report.reported;
    ref.index = ReadWhole(dir / kIndexPath);
    for (const Bbs::Config& config : bbs.configs) {
      ref.configs[config.name] = ReadWhole(dir / ("tarvex/" + config.name));
      if (!config.own_form) ref.configs[config.name + ".bak"] = ReadWhole(dir / ("tarvex/" + config.name + ".bak"));
    }
  }
  for (size_t i = 0; i < bbs.configs.size(); ++i) {
    ScratchDir dir("ref");
    CopyTree(template_dir, dir.path());
    run(dir.path(), {"/" + std::to_string(i + 1) + "/"});
    ref.held_alone[bbs.configs[i].name] = CheckState(bbs, dir.path(), true).held;
  }
  return ref;
}


}  // namespace tarvex::reliability

#endif  // TARVEX_TESTS_RELIABILITY_TEST_BBS_H_
