// One message explained: the run over an overlay, and an observer that
// tries the message with the scan's decision whenever a turn has loaded its
// criteria (explain_facts.h shows what it found).
#include "cli/explain.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "cli/explain_facts.h"
#include "cli/json.h"
#include "cli/kept_console.h"
#include "config/config_warnings.h"
#include "config/host_params.h"
#include "files/files.h"
#include "index/index_file.h"
#include "index/index_record.h"
#include "match/compiled_selection.h"
#include "match/text_search.h"
#include "platform/overlay_file_system.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/run_error.h"
#include "rules/text_rules.h"
#include "run/command_line.h"
#include "run/error_message.h"
#include "run/run_state.h"
#include "run/sequence.h"
#include "scan/message_decision.h"
#include "scan/message_text.h"

namespace tarvex {
namespace {

Verdict VerdictOf(MessageDecision::Outcome outcome) {
  switch (outcome) {
    case MessageDecision::kAlreadyHeld: return Verdict::kAlreadyHeld;
    case MessageDecision::kAcceptedSender: return Verdict::kAcceptedSender;
    case MessageDecision::kLeftAddressFails:
    case MessageDecision::kRightAddressFails: return Verdict::kAddressFails;
    case MessageDecision::kNoBlock: return Verdict::kNoBlock;
    case MessageDecision::kNotSearchable: return Verdict::kNotSearchable;
    case MessageDecision::kNoMatch: return Verdict::kNoMatch;
    case MessageDecision::kHeld: return Verdict::kHeld;
  }
  return Verdict::kNoMatch;
}

IndexRecord Decoded(const char* bytes) {
  RecordImage image;
  std::copy_n(bytes, kRecordSize, image.data());
  IndexRecord record;
  DecodeRecordInto(image, &record);
  return record;
}

// Calls `visit(q, record)` for the records `top` down to `bottom`, newest
// first, until it returns false. Read a block at a time: an index may hold
// more records than a 32-bit process can hold at once.
template <typename Visit>
void EachRecordDown(IndexFile& index, uint64_t top, uint64_t bottom, Visit visit) {
  constexpr uint64_t kBlock = 256;
  std::vector<char> block;
  while (top >= bottom && top > 0) {
    const uint64_t first = top - bottom + 1 > kBlock ? top - kBlock + 1 : bottom;
    const size_t count = static_cast<size_t>(top - first + 1);
    block.resize(count * kRecordSize);
    index.ReadRecords(first, count, block.data());
    for (uint64_t q = top; q >= first; --q) {
      if (!visit(q, Decoded(block.data() + static_cast<size_t>(q - first) * kRecordSize))) return;
    }
    top = first - 1;
  }
}

std::string ErrorText(const RunError& e) {
  std::string text = NumberedMessage(e.number);
  if (!e.path.empty()) text += " on " + e.path;
  return text;
}

// The status byte of a message as if it were new: the even value an odd
// one had before the hold (one less). A byte above 33 is no hold mark, and
// stays: the walk never examines such a record, whatever LAST_MSG.
uint8_t StatusAsIfNew(uint8_t status) {
  return IsExaminedStatus(status) && status % 2 != 0 ? static_cast<uint8_t>(status - 1) : status;
}

// Whether the walk's own trial decided on the message as on a new one: it
// came to it above LAST_MSG with an even status byte. Otherwise the
// explanation adds what the rules would decide on it as if it were new.
bool IsDecidedAsNew(Verdict v) {
  switch (v) {
    case Verdict::kRecordOne:
    case Verdict::kStatusAbove33:
    case Verdict::kWalkEndsBefore:
    case Verdict::kNotNewer:
    case Verdict::kAlreadyHeld: return false;
    default: return true;
  }
}

// What the selection found of block `b`'s list `l`, one that holds, on the
// message set last.
ListTrial ReadList(const CompiledSelection& selection, const ConfigCriteria& criteria, size_t b, size_t l) {
  ListTrial list;
  if (const std::string* match = selection.Match(b, l)) list.match = *match;
  list.wildcard = selection.IsWildcard(b, l);
  for (const size_t k : selection.TestedEntries(b, l)) {
    list.entries.push_back({0, k + 1, criteria.blocks[b].lists[l].entries[k], selection.Occurs(b, l, k)});
  }
  return list;
}

// The tested entries of the lists that accept, of every block, each with
// whether the selection found it in the message.
std::array<std::vector<EntryTrial>, kListCount> ReadAccepting(CompiledSelection& selection,
                                                              const ConfigCriteria& criteria,
                                                              const IndexRecord& record) {
  const std::vector<CompiledSelection::EntryPlace> found = selection.AcceptedEntries(record);
  std::array<std::vector<EntryTrial>, kListCount> accepting;
  for (size_t l = 0; l < kListCount; ++l) {
    if (kListKeys[l].role != ListRole::kAccepts) continue;
    for (size_t b = 0; b < criteria.blocks.size(); ++b) {
      for (const size_t k : selection.TestedEntries(b, l)) {
        const bool occurs =
            std::find(found.begin(), found.end(), CompiledSelection::EntryPlace{b, l, k}) != found.end();
        accepting[l].push_back({b + 1, k + 1, criteria.blocks[b].lists[l].entries[k], occurs});
      }
    }
  }
  return accepting;
}

// The --text file of --test: a plain path, opened as it is written (no
// search for another letter case, and a backslash is part of the name),
// for reading only, and searched as a message text is, all its bytes but
// the last.
class TestText {
 public:
  // 0, or the errno of the open.
  int Open(FileSystem& fs, const std::string& path) {
    path_ = path;
    if (const int err = fs.Open(path, OpenKind::kReadOnly, &handle_); err != 0) return err;
    const int64_t size = handle_->Size();
    if (size < 0) return static_cast<int>(-size);
    size_ = static_cast<uint64_t>(size);
    return 0;
  }

  const std::string& path() const { return path_; }

  TextSearchAnswer Search(WordSearcher& searcher, std::vector<char>& buffer) {
    TextSearchAnswer answer;
    if (size_ < 2) return answer;
    answer.searchable = true;
    int err = 0;
    const auto read = [&](uint64_t offset, char* data, size_t size) -> uint64_t {
      const int64_t n = handle_->ReadAt(offset, data, size);
      if (n < 0) err = static_cast<int>(-n);
      return n < 0 ? 0 : static_cast<uint64_t>(n);
    };
    if (!FeedMessageText(size_, read, searcher, buffer)) {
      throw RunError(err != 0 ? ErrorNumberForErrno(err, FileAccess::kReading) : kInputPastEnd, path_, "cannot read",
                     err);
    }
    answer.match = searcher.Result();
    return answer;
  }

 private:
  std::string path_;
  std::unique_ptr<FileHandle> handle_;
  uint64_t size_ = 0;
};

// Tries the message whenever a turn has loaded its criteria, with the files
// as the run has left them at that moment.
class Explainer : public RunObserver {
 public:
  Explainer(OverlayFileSystem& overlay, const HostParams& params, const Subject& subject, TestText* test_text,
            KeptConsole& console)
      : overlay_(overlay), params_(params), subject_(subject), test_text_(test_text), console_(console) {}

  void OnTurn(const std::string& path) override {
    EndTurn();
    turns_.emplace_back();
    turns_.back().path = path;
    turn_start_ = console_.kept.size();
  }

  void OnLoaded(const ConfigCriteria& criteria, const std::vector<std::string>& words) override {
    Turn& turn = turns_.back();
    turn.loaded = true;
    std::optional<IndexRecord> found;  // on the board: the message's record as this turn finds it
    Guarded(overlay_, turn.trial, [&](Files& files) { Try(files, criteria, words, turn.trial, &found); });
    if (!found || IsDecidedAsNew(turn.trial.verdict)) return;
    // On an overlay of its own, dropped after: a text it creates empty is
    // none the run underneath could meet.
    OverlayFileSystem scratch(overlay_);
    Trial& as_new = turn.as_if_new.emplace();
    Guarded(scratch, as_new, [&](Files& files) { TryAsIfNew(files, criteria, words, *found, as_new); });
  }

  void OnHeld(const HeldMessage& held) override {
    if (subject_.on_board && held.entry.message_number_text == MessageNumberText(subject_.fields.message_number)) {
      turns_.back().held_by_run = true;
    }
  }

  void OnPassedOverAsHeld(uint64_t) override {}
  void OnRewritten(float) override { turns_.back().rewritten = true; }
  void OnLeftAsItStands(const std::string&) override {}
  // The console lines of the turn show the error or the bad-configuration
  // exit, as a run writes them.
  void OnError(const RunError&, const std::string&) override {}
  void OnBadConfiguration(const std::string&) override {}
  void OnNote(const std::string&) override {}

  // After the run: each turn's console lines, a hold the run did not reach
  // because an error ended the turn first, and, for a message found held
  // already, the earlier file of this run that held it.
  std::vector<Turn> Finish() {
    EndTurn();
    const std::string* held_by = nullptr;
    for (Turn& turn : turns_) {
      if (subject_.on_board && turn.loaded && turn.trial.verdict == Verdict::kHeld && !turn.held_by_run) {
        turn.trial.verdict = Verdict::kTurnEndsBefore;
      }
      if (held_by != nullptr && turn.trial.already_held.value_or(false)) turn.trial.held_earlier_by = *held_by;
      if (held_by == nullptr && turn.held_by_run) held_by = &turn.path;
    }
    return std::move(turns_);
  }

 private:
  void EndTurn() {
    if (turns_.empty()) return;
    Turn& turn = turns_.back();
    std::string segment = console_.kept.substr(turn_start_);
    const std::string start_line = StartLine(kVersionText, turn.path);
    if (const size_t at = segment.find(start_line); at != std::string::npos) segment.erase(at, start_line.size());
    std::erase(segment, '\a');  // the error handler's bell
    std::string kept;
    size_t begin = 0;
    while (begin < segment.size()) {
      size_t end = segment.find('\n', begin);
      if (end == std::string::npos) end = segment.size();
      const std::string line = Trim(segment.substr(begin, end - begin));
      if (!line.empty() && line.rfind("SRV>:Tarvex ran at", 0) != 0) kept += line + "\n";
      begin = end + 1;
    }
    turn.console = kept;
  }

  // Runs `body` on files of `fs`; a run-time error ends `t` there, with the
  // tests made before it.
  template <typename Body>
  static void Guarded(FileSystem& fs, Trial& t, Body&& body) {
    Files files(fs);
    try {
      body(files);
    } catch (const RunError& e) {
      t.verdict = Verdict::kError;
      t.error = ErrorText(e);
    }
    try {
      files.CloseAll();
    } catch (const RunError&) {
      // Only read, or written in memory: nothing to lose.
    }
  }

  // Fills `t` as the tests are made, so that a run-time error leaves the
  // tests made before it. The walk's tests are made here; the message's are
  // the scan's decision's (Decide). `*found` gets the message's record as it
  // stands, when the index still holds it.
  void Try(Files& files, const ConfigCriteria& criteria, const std::vector<std::string>& words, Trial& t,
           std::optional<IndexRecord>* found) {
    t.last_checked = criteria.last_checked;
    t.block_count = criteria.blocks.size();
    IndexRecord record = subject_.fields;
    if (subject_.on_board && !Walk(files, criteria, &record, &t, found)) return;
    if (!subject_.on_board) {
      t.status_examined = true;
      t.newer = true;
    }
    Decide(files, criteria, words, record, t);
  }

  // The message as if it were new: `record` with the status byte as it was
  // before a hold, taken to be above LAST_MSG, through the same decision.
  // A record the walk never examines, whatever LAST_MSG, stays so.
  void TryAsIfNew(Files& files, const ConfigCriteria& criteria, const std::vector<std::string>& words,
                  IndexRecord record, Trial& t) {
    t.last_checked = criteria.last_checked;
    t.block_count = criteria.blocks.size();
    record.status = StatusAsIfNew(record.status);
    t.status = record.status;
    t.status_examined = IsExaminedStatus(record.status);
    if (subject_.record < 2) {
      t.verdict = Verdict::kRecordOne;
      return;
    }
    if (!t.status_examined) {
      t.verdict = Verdict::kStatusAbove33;
      return;
    }
    t.newer = true;
    Decide(files, criteria, words, record, t);
  }

  // The tests from the already-held test on, as DecideMessage makes them,
  // read from its decision and its selection.
  void Decide(Files& files, const ConfigCriteria& criteria, const std::vector<std::string>& words,
              const IndexRecord& record, Trial& t) {
    CompiledSelection selection(criteria);
    bool tests_before_blocks_read = false;
    // The decision asks for the text only once the message has passed the
    // tests before the blocks, so the search, which may fail, reads them
    // first as passed.
    const auto read_tests_before_blocks = [&](MessageDecision::Outcome outcome) {
      if (tests_before_blocks_read) return;
      tests_before_blocks_read = true;
      t.already_held = outcome == MessageDecision::kAlreadyHeld;
      if (*t.already_held) return;
      t.accepted = ReadAccepting(selection, criteria, record);
      if (outcome == MessageDecision::kAcceptedSender) return;
      t.left = {criteria.left_address, criteria.left_exact, record.to_call,
                outcome != MessageDecision::kLeftAddressFails};
      if (!t.left->accepts) return;
      t.right = {criteria.right_address, criteria.right_exact, record.at_bbs,
                 outcome != MessageDecision::kRightAddressFails};
    };
    WordSearcher searcher(words);
    std::vector<char> buffer;
    const MessageDecision d = DecideMessage(record, criteria, selection, [&] {
      read_tests_before_blocks(MessageDecision::kNoMatch);
      TextTrial text;
      TextSearchAnswer answer;
      if (subject_.on_board) {
        FormMessageTextPath(params_.text_directory, MessageNumberText(record.message_number), &text.path);
      } else if (test_text_ != nullptr) {
        text.path = test_text_->path();
      }
      t.text = text;  // the path, should the search fail
      if (subject_.on_board) {
        answer = SearchMessageText(files, text.path, searcher, buffer);
      } else if (test_text_ != nullptr) {
        answer = test_text_->Search(searcher, buffer);
      }
      t.text->searchable = answer.searchable;
      if (answer.match) {
        t.text->word = words[answer.match->word_index];
        t.text->word_number = answer.match->word_index + 1;
        t.text->position = answer.match->position;
      }
      return answer;
    });
    read_tests_before_blocks(d.outcome);
    t.verdict = VerdictOf(d.outcome);
    if (d.outcome == MessageDecision::kHeld) t.held_by = d.block + 1;
    for (size_t b = 0; b < d.blocks_tried; ++b) {
      BlockTrial& block = t.blocks.emplace_back();
      for (size_t l = 0; l < kListCount; ++l) {
        if (kListKeys[l].role == ListRole::kHolds) block.lists[l] = ReadList(selection, criteria, b, l);
      }
    }
  }

  // The walk's tests: whether the scan comes to the message's record and
  // goes on past the stop test. `record` and `*found` get the record as it
  // stands now (an earlier configuration file may have held it).
  bool Walk(Files& files, const ConfigCriteria& criteria, IndexRecord* record, Trial* t,
            std::optional<IndexRecord>* found) {
    IndexFile index(files, params_.index_path);
    const uint64_t count = index.RecordCount();
    const uint64_t r = subject_.record;
    if (r > count) {  // the index shrank under the run: the message is gone
      t->verdict = Verdict::kWalkEndsBefore;
      return false;
    }
    *record = Decoded(index.ReadRecord(r).data());
    *found = *record;
    t->status = record->status;
    t->status_examined = IsExaminedStatus(record->status);
    if (r < 2) {
      t->verdict = Verdict::kRecordOne;
      return false;
    }
    if (!t->status_examined) {
      t->verdict = Verdict::kStatusAbove33;
      return false;
    }
    EachRecordDown(index, count, r + 1, [&](uint64_t q, const IndexRecord& newer) {
      const bool ends = IsExaminedStatus(newer.status) && !IsNewerThanLastChecked(newer.message_number, criteria.last_checked);
      if (ends) t->walk_ends_at = std::make_pair(q, newer.message_number);
      return !ends;
    });
    if (t->walk_ends_at) {
      t->verdict = Verdict::kWalkEndsBefore;
      return false;
    }
    t->newer = IsNewerThanLastChecked(record->message_number, criteria.last_checked);
    if (!*t->newer) {
      t->verdict = Verdict::kNotNewer;
      return false;
    }
    return true;
  }

  OverlayFileSystem& overlay_;
  const HostParams& params_;
  const Subject& subject_;
  TestText* test_text_;  // --test: the --text file, when given
  KeptConsole& console_;
  std::vector<Turn> turns_;
  size_t turn_start_ = 0;
};

HostParams ReadParams(Files& files) {
  HostParams params;
  try {
    ReadHostParams(files.OpenForReading(kMainChannel, "PARMS.BB"), params);
  } catch (const RunError&) {
    // A run goes on with what it has read, empty values included.
  }
  files.CloseAll();
  return params;
}

// A value of --test as the index would store it: cut to its field's width,
// and upper-cased when it is a call or a BBS name (as the host stores them).
std::string Stored(const char* option, const std::string& given, size_t width, bool upper, Subject& subject) {
  Adjustment a{option, given, upper ? UpperCase(given) : given, width};
  a.cut = a.taken.size() > width;
  if (a.cut) a.taken.resize(width);
  a.upper_cased = upper && UpperCase(given) != given;
  if (a.cut || a.upper_cased) subject.adjustments.push_back(a);
  return a.taken;
}

Subject TestSubject(const ExplainRequest& request) {
  Subject subject;
  IndexRecord& m = subject.fields;
  m.title = Stored("--title", request.title, kTitleField.width, false, subject);
  m.sender = Stored("--from", request.from, kSenderField.width, true, subject);
  m.to_call = Stored("--to", request.to, kToCallField.width, true, subject);
  m.at_bbs = Stored("--at", request.at, kAtBbsField.width, true, subject);
  return subject;
}

// The configuration files of the list that no turn reached: those after a
// bad configuration file.
std::vector<std::string> Unprocessed(const std::string& tail, const HostParams& params, size_t turns) {
  const std::vector<std::string> list = ConfigFileList(tail);
  std::vector<std::string> names;
  for (size_t i = turns; i < list.size(); ++i) names.push_back(params.program_directory + list[i]);
  return names;
}

int Explain(Platform& platform, const ExplainRequest& request, const RunSettings& settings,
            OverlayFileSystem& overlay, const HostParams& params, const Subject& subject,
            TestText* test_text = nullptr) {
  KeptConsole console(platform.console);
  Platform below{overlay, platform.clock, console};
  Explainer explainer(overlay, params, subject, test_text, console);
  RunSequence(below, request.command_tail, settings, &explainer);
  const std::vector<Turn> turns = explainer.Finish();
  const std::vector<std::string> unprocessed = Unprocessed(request.command_tail, params, turns.size());
  if (request.json) {
    platform.console.Write(ExplanationJson(subject.on_board ? "explain" : "test", subject, params, turns, unprocessed,
                                           settings.examined_since));
  } else {
    platform.console.Write(ExplanationText(subject, params, turns, unprocessed, settings.examined_since));
  }
  return 0;
}

}  // namespace

int ExplainMessage(Platform& platform, const ExplainRequest& request, const RunSettings& settings) {
  OverlayFileSystem overlay(platform.fs);
  Files files(overlay);
  const HostParams params = ReadParams(files);
  Subject subject;
  subject.fields.message_number = request.message_number;
  std::string problem;
  try {
    IndexFile index(files, params.index_path);
    subject.records = index.RecordCount();
    // The newest record of that number: the one the walk meets first.
    EachRecordDown(index, subject.records, 1, [&](uint64_t r, const IndexRecord& record) {
      if (record.message_number != request.message_number) return true;
      subject.on_board = true;
      subject.record = r;
      subject.fields = record;
      return false;
    });
  } catch (const RunError& e) {
    problem = "the message index cannot be read: " + ErrorText(e);
  }
  files.CloseAll();
  if (!subject.on_board) {
    if (problem.empty()) {
      problem = "message " + std::to_string(request.message_number) + " is not in the message index " +
                Shown(params.index_path) + " (" + std::to_string(subject.records) + " records)";
    }
    WriteFailure(platform.console, request.json, "explain", 1, problem);
    return 1;
  }
  return Explain(platform, request, settings, overlay, params, subject);
}

int TestMessage(Platform& platform, const ExplainRequest& request, const RunSettings& settings) {
  OverlayFileSystem overlay(platform.fs);
  TestText text;
  if (request.text_file) {
    if (const int err = text.Open(overlay, *request.text_file); err != 0) {
      WriteFailure(platform.console, request.json, "test", 2,
                   "--text " + Escaped(*request.text_file) + ": cannot be read: " + std::strerror(err));
      return 2;
    }
  }
  Files files(overlay);
  const HostParams params = ReadParams(files);
  return Explain(platform, request, settings, overlay, params, TestSubject(request),
                 request.text_file ? &text : nullptr);
}

}  // namespace tarvex
