// One message explained: the run over an overlay, an observer that tries the
// message with the scan's decision whenever a turn has loaded its criteria,
// and the text or JSON that shows each trial.
#include "cli/explain.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "config/config_warnings.h"
#include "config/host_params.h"
#include "files/files.h"
#include "index/index_file.h"
#include "index/index_record.h"
#include "match/address.h"
#include "match/compiled_selection.h"
#include "match/text_search.h"
#include "platform/overlay_file_system.h"
#include "rules/number_format.h"
#include "rules/run_error.h"
#include "rules/text_rules.h"
#include "run/command_line.h"
#include "run/run_state.h"
#include "run/sequence.h"
#include "scan/message_decision.h"
#include "scan/message_text.h"

namespace tarvex {
namespace {

// Why a message is held or not under one configuration file, in the order
// the scan meets them.
enum class Verdict {
  kRecordOne,  // the walk never examines record 1
  kStatusAbove33,  // passed over at once
  kWalkEndsBefore,  // a newer record not above LAST_MSG ends the walk first
  kNotNewer,  // not above LAST_MSG: the walk ends at this message
  kAlreadyHeld,
  kAcceptedSender,
  kAddressFails,
  kNoBlock,
  kNotSearchable,
  kNoMatch,
  kHeld,
  kError,  // a run-time error at this message ends the turn
  kTurnEndsBefore,  // an error at a newer message ends the turn first
};

const char* VerdictName(Verdict v) {
  switch (v) {
    case Verdict::kRecordOne: return "record_one";
    case Verdict::kStatusAbove33: return "status_above_33";
    case Verdict::kWalkEndsBefore: return "walk_ends_before";
    case Verdict::kNotNewer: return "not_newer";
    case Verdict::kAlreadyHeld: return "already_held";
    case Verdict::kAcceptedSender: return "accepted_sender";
    case Verdict::kAddressFails: return "address_fails";
    case Verdict::kNoBlock: return "no_search_block";
    case Verdict::kNotSearchable: return "text_not_searchable";
    case Verdict::kNoMatch: return "no_match";
    case Verdict::kHeld: return "held";
    case Verdict::kError: return "error";
    case Verdict::kTurnEndsBefore: return "turn_ends_before";
  }
  return "";
}

Verdict VerdictOf(MessageDecision::Outcome outcome) {
  switch (outcome) {
    case MessageDecision::kAlreadyHeld: return Verdict::kAlreadyHeld;
    case MessageDecision::kAcceptedSender: return Verdict::kAcceptedSender;
    case MessageDecision::kAddressFails: return Verdict::kAddressFails;
    case MessageDecision::kNoBlock: return Verdict::kNoBlock;
    case MessageDecision::kNotSearchable: return Verdict::kNotSearchable;
    case MessageDecision::kNoMatch: return Verdict::kNoMatch;
    case MessageDecision::kHeld: return Verdict::kHeld;
  }
  return Verdict::kNoMatch;
}

// The message as the index holds it (or as --test gives it).
struct Subject {
  bool on_board = false;
  uint64_t record = 0;  // on the board
  uint64_t records = 0;
  IndexRecord fields;
};

struct EntryTrial {
  size_t block = 0;  // 1-based, for accepted calls
  size_t number = 0;  // 1-based place in its list
  std::string entry;
  bool occurs = false;
};

struct ListTrial {
  bool wildcard = false;
  std::vector<EntryTrial> entries;  // the tested ones: 1 to 5, not empty
  std::optional<std::string> match;
};

struct BlockTrial {
  ListTrial look_one;
  ListTrial look_two;
};

struct AddressTrial {
  std::string address;
  bool exact = false;
  std::string value;
  bool accepts = false;
};

struct TextTrial {
  std::string path;  // as formed; empty when --test was given no text
  bool searchable = false;
  std::optional<std::string> word;
  size_t word_number = 0;  // 1-based in the bad-word list
  uint64_t position = 0;
};

// The message under one configuration file: the tests made, in order; a
// test the scan does not reach stays unset.
struct Trial {
  float last_checked = 0;
  uint8_t status = 0;
  bool status_examined = false;
  std::optional<std::pair<uint64_t, uint16_t>> walk_ends_at;  // record, message number
  std::optional<bool> newer;
  std::optional<bool> already_held;
  std::optional<std::vector<EntryTrial>> accept_calls;
  std::optional<AddressTrial> left;
  std::optional<AddressTrial> right;
  std::vector<BlockTrial> blocks;  // those tried
  size_t block_count = 0;
  std::optional<TextTrial> text;
  Verdict verdict = Verdict::kNoMatch;
  size_t held_by = 0;  // 1-based block, when held
  std::string error;  // kError
};

struct Turn {
  std::string path;
  bool loaded = false;
  bool rewritten = false;
  bool held_by_run = false;
  std::string console;  // the run's own lines for this turn, its start line left out
  Trial trial;
};

// The run's console stream, kept so that a turn that fails can say why.
class KeptConsole : public ConsoleSink {
 public:
  explicit KeptConsole(ConsoleSink& real) : real_(real) {}
  void Write(std::string_view bytes) override { out.append(bytes); }
  bool IsTerminal() const override { return false; }
  void WriteError(std::string_view bytes) override { real_.WriteError(bytes); }
  std::string out;

 private:
  ConsoleSink& real_;
};

IndexRecord Decoded(const char* bytes) {
  RecordImage image;
  std::copy_n(bytes, kRecordSize, image.data());
  IndexRecord record;
  DecodeRecordInto(image, &record);
  return record;
}

std::string ErrorText(const RunError& e) {
  std::string text = "error " + std::to_string(e.number) + " (" + StandardMessage(e.number) + ")";
  if (!e.path.empty()) text += " on " + e.path;
  return text;
}

ListTrial TryList(const std::vector<std::string>& entries, const std::string& upper_title, const std::string* match) {
  ListTrial list;
  if (match != nullptr) list.match = *match;
  if (!entries.empty() && entries[0] == "*") {
    list.wildcard = true;
    return list;
  }
  for (size_t i = 0; i < entries.size() && i < kTestedEntries; ++i) {
    if (entries[i].empty()) continue;
    list.entries.push_back({0, i + 1, entries[i], upper_title.find(entries[i]) != std::string::npos});
  }
  return list;
}

std::vector<EntryTrial> TryAcceptCalls(const ConfigCriteria& criteria, const std::string& sender) {
  const std::string upper = UpperCase(sender);
  std::vector<EntryTrial> calls;
  for (size_t b = 0; b < criteria.blocks.size(); ++b) {
    const std::vector<std::string>& entries = criteria.blocks[b].accept_call;
    for (size_t i = 0; i < entries.size() && i < kTestedEntries; ++i) {
      if (entries[i].empty()) continue;
      calls.push_back({b + 1, i + 1, entries[i], upper.find(entries[i]) != std::string::npos});
    }
  }
  return calls;
}

AddressTrial TryAddress(const std::string& value, const std::string& address, bool exact) {
  return {address, exact, value, AddressAccepts(value, address, exact)};
}

// Tries the message whenever a turn has loaded its criteria, with the files
// as the run has left them at that moment.
class Explainer : public RunObserver {
 public:
  Explainer(OverlayFileSystem& overlay, const HostParams& params, const Subject& subject,
            const std::optional<std::string>& test_text, KeptConsole& console)
      : overlay_(overlay), params_(params), subject_(subject), test_text_(test_text), console_(console) {}

  void OnTurn(const std::string& path) override {
    EndTurn();
    turns_.emplace_back();
    turns_.back().path = path;
    turn_start_ = console_.out.size();
  }

  void OnLoaded(const ConfigCriteria& criteria, const std::vector<std::string>& words) override {
    Turn& turn = turns_.back();
    turn.loaded = true;
    Files files(overlay_);
    try {
      Try(files, criteria, words, turn.trial);
    } catch (const RunError& e) {
      turn.trial.verdict = Verdict::kError;
      turn.trial.error = ErrorText(e);
    }
    try {
      files.CloseAll();
    } catch (const RunError&) {
      // Only read, or written in memory: nothing to lose.
    }
  }

  void OnHeld(const HeldMessage& held) override {
    if (subject_.on_board && held.entry.message_number_text == MessageNumberText(subject_.fields.message_number)) {
      turns_.back().held_by_run = true;
    }
  }

  void OnRewritten(float) override { turns_.back().rewritten = true; }

  // After the run: each turn's console lines, and a hold the run did not
  // reach because an error ended the turn first.
  std::vector<Turn> Finish() {
    EndTurn();
    for (Turn& turn : turns_) {
      if (subject_.on_board && turn.loaded && turn.trial.verdict == Verdict::kHeld && !turn.held_by_run) {
        turn.trial.verdict = Verdict::kTurnEndsBefore;
      }
    }
    return std::move(turns_);
  }

 private:
  void EndTurn() {
    if (turns_.empty()) return;
    Turn& turn = turns_.back();
    std::string segment = console_.out.substr(turn_start_);
    const std::string start_line =
        "SRV>:Tarvex " + std::string(kVersionText) + " processing " + RightPart(turn.path, 8) + " started" + Blanks(10);
    if (const size_t at = segment.find(start_line); at != std::string::npos) segment.erase(at, start_line.size());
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

  // Fills `t` as the tests are made, so that a run-time error leaves the
  // tests made before it.
  void Try(Files& files, const ConfigCriteria& criteria, const std::vector<std::string>& words, Trial& t) {
    t.last_checked = criteria.last_checked;
    t.block_count = criteria.blocks.size();
    IndexRecord record = subject_.fields;
    if (subject_.on_board && !Walk(files, criteria, &record, &t)) return;
    if (!subject_.on_board) {
      t.status_examined = true;
      t.newer = true;
    }
    t.already_held = record.status % 2 != 0;
    if (!*t.already_held) {
      t.accept_calls = TryAcceptCalls(criteria, record.sender);
      bool accepted = false;
      for (const EntryTrial& call : *t.accept_calls) accepted = accepted || call.occurs;
      if (!accepted) {
        t.left = TryAddress(record.to_call, criteria.left_address, criteria.left_exact);
        if (t.left->accepts) t.right = TryAddress(record.at_bbs, criteria.right_address, criteria.right_exact);
      }
    }
    CompiledSelection selection(criteria);
    WordSearcher searcher(words);
    std::vector<char> buffer;
    const MessageDecision d = DecideMessage(record, criteria, selection, [&] {
      TextTrial text;
      TextSearchAnswer answer;
      if (subject_.on_board) {
        FormMessageTextPath(params_.text_directory, MessageNumberText(record.message_number), &text.path);
      } else if (test_text_) {
        text.path = *test_text_;
      }
      t.text = text;  // the path, should the search fail
      if (!text.path.empty()) answer = SearchMessageText(files, text.path, searcher, buffer);
      t.text->searchable = answer.searchable;
      if (answer.match) {
        t.text->word = words[answer.match->word_index];
        t.text->word_number = answer.match->word_index + 1;
        t.text->position = answer.match->position;
      }
      return answer;
    });
    t.verdict = VerdictOf(d.outcome);
    if (d.outcome == MessageDecision::kHeld) t.held_by = d.block + 1;
    const bool blocks_reached = d.outcome == MessageDecision::kNotSearchable ||
                                d.outcome == MessageDecision::kNoMatch || d.outcome == MessageDecision::kHeld;
    if (blocks_reached) {
      const size_t tried = d.outcome == MessageDecision::kHeld            ? d.block + 1
                           : d.outcome == MessageDecision::kNotSearchable ? 1
                                                                          : criteria.blocks.size();
      const std::string upper_title = UpperCase(record.title);
      for (size_t b = 0; b < tried; ++b) {
        t.blocks.push_back({TryList(criteria.blocks[b].look_one, upper_title, selection.LookOne(b)),
                            TryList(criteria.blocks[b].look_two, upper_title, selection.LookTwo(b))});
      }
    }
  }

  // The walk's tests: whether the scan comes to the message's record and
  // goes on past the stop test. `record` gets the record as it stands now
  // (an earlier configuration file may have held it).
  bool Walk(Files& files, const ConfigCriteria& criteria, IndexRecord* record, Trial* t) {
    IndexFile index(files, params_.index_path);
    const uint64_t count = index.RecordCount();
    const uint64_t r = subject_.record;
    if (r > count) {  // the index shrank under the run: the message is gone
      t->verdict = Verdict::kWalkEndsBefore;
      return false;
    }
    std::vector<char> images((count - r + 1) * kRecordSize);
    index.ReadRecords(r, count - r + 1, images.data());
    *record = Decoded(images.data());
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
    for (uint64_t q = count; q > r; --q) {
      const IndexRecord newer = Decoded(images.data() + (q - r) * kRecordSize);
      if (IsExaminedStatus(newer.status) && !IsNewerThanLastChecked(newer.message_number, criteria.last_checked)) {
        t->walk_ends_at = std::make_pair(q, newer.message_number);
        t->verdict = Verdict::kWalkEndsBefore;
        return false;
      }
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
  const std::optional<std::string>& test_text_;
  KeptConsole& console_;
  std::vector<Turn> turns_;
  size_t turn_start_ = 0;
};

// ---------------------------------------------------------------------------
// Text.

std::string Number(float value) { return Trim(ValueText(value)); }

std::string Quoted(const std::vector<EntryTrial>& entries, bool with_outcome) {
  std::string out;
  for (const EntryTrial& e : entries) {
    if (!out.empty()) out += ", ";
    out += Shown(e.entry);
    if (with_outcome) out += e.occurs ? " found" : " not found";
  }
  return out;
}

std::string ListLine(const char* key, const ListTrial& list) {
  std::string line = std::string("    ") + key + ": ";
  if (list.wildcard) return line + "the wildcard \"*\": matches every title\n";
  if (list.entries.empty()) return line + "no entry: no match\n";
  line += Quoted(list.entries, true);
  return line + (list.match ? "; match " + Shown(*list.match) : "; no match") + "\n";
}

std::string TextLine(const TextTrial& text) {
  if (text.path.empty()) return "    text: none given; a message without a text is never held\n";
  std::string line = "    text " + text.path + ": ";
  if (!text.searchable) return line + "missing, empty or of one byte: cannot be searched\n";
  if (!text.word) return line + "no bad word found\n";
  return line + "bad word " + std::to_string(text.word_number) + " " + Shown(*text.word) + " found at letter " +
         std::to_string(text.position) + "\n";
}

std::string AddressLine(const char* key, const char* side, const AddressTrial& a) {
  std::string line = std::string("  ") + key + " ";
  if (a.address.empty()) return line + "empty: accepts every " + side + "\n";
  line += Shown(a.address) + (a.exact ? " exact: the " + std::string(side) + " " + Shown(a.value) +
                                            (a.accepts ? " equals it" : " does not equal it")
                                      : ": the " + std::string(side) + " " + Shown(a.value) +
                                            (a.accepts ? " contains it" : " does not contain it"));
  return line + (a.accepts ? "\n" : ": passed over\n");
}

std::string DecisionText(const Trial& t, const Turn& turn) {
  switch (t.verdict) {
    case Verdict::kRecordOne: return "not held: the walk never examines record 1";
    case Verdict::kStatusAbove33: return "not held: a status byte above 33 is passed over";
    case Verdict::kWalkEndsBefore: return "not held: the walk ends before it comes to this message";
    case Verdict::kNotNewer: return "not held: the walk ends at this message";
    case Verdict::kAlreadyHeld: return "not held: already held";
    case Verdict::kAcceptedSender: return "not held: the sender is an accepted call";
    case Verdict::kAddressFails: return "not held: the address fails";
    case Verdict::kNoBlock: return "not held: the file has no search block";
    case Verdict::kNotSearchable: return "not held: its text cannot be searched";
    case Verdict::kNoMatch: return "not held: no search block matches";
    case Verdict::kError: return "not held: " + t.error + " ends the turn here";
    case Verdict::kTurnEndsBefore:
      return "not held: a run-time error ends the turn before it (" + Trim(turn.console) + ")";
    case Verdict::kHeld: break;
  }
  std::string text = "held by search " + std::to_string(t.held_by);
  const BlockTrial& b = t.blocks.back();
  std::vector<std::string> why;
  if (b.look_one.match) why.push_back("LOOK_ONE " + Shown(*b.look_one.match));
  if (b.look_two.match) why.push_back("LOOK_TWO " + Shown(*b.look_two.match));
  if (t.text && t.text->word) {
    why.push_back("bad word " + Shown(*t.text->word) + " at letter " + std::to_string(t.text->position));
  }
  std::string joined;
  for (const std::string& w : why) joined += (joined.empty() ? "" : ", ") + w;
  return text + " (" + joined + ")";
}

std::string TrialText(const Turn& turn) {
  const Trial& t = turn.trial;
  std::string out = "  LAST_MSG " + Number(t.last_checked) + "\n";
  if (t.verdict == Verdict::kRecordOne) return out + "  decision: " + DecisionText(t, turn) + "\n";
  out += "  status byte " + std::to_string(t.status) +
         (t.status_examined ? ": 33 or less\n" : ": above 33, passed over at once\n");
  if (t.walk_ends_at) {
    out += "  the walk ends first at record " + std::to_string(t.walk_ends_at->first) + ", message " +
           std::to_string(t.walk_ends_at->second) + ", which is not above LAST_MSG\n";
  }
  if (t.newer) {
    out += *t.newer ? "  above LAST_MSG: the walk examines it\n" : "  not above LAST_MSG: the walk ends here\n";
  }
  if (t.already_held)
    out += *t.already_held ? "  status byte odd: already held\n" : "  status byte even: not held yet\n";
  if (t.accept_calls) {
    if (t.accept_calls->empty()) {
      out += "  accepted calls: none listed\n";
    } else {
      out += "  accepted calls (of every search block): " + Quoted(*t.accept_calls, true) + "\n";
    }
  }
  if (t.left) out += AddressLine("LEFT_ADDR", "to-call", *t.left);
  if (t.right) out += AddressLine("RIGHT_ADDR", "at-BBS", *t.right);
  for (size_t b = 0; b < t.blocks.size(); ++b) {
    out += "  search " + std::to_string(b + 1) + "\n";
    out += ListLine("LOOK_ONE", t.blocks[b].look_one);
    out += ListLine("LOOK_TWO", t.blocks[b].look_two);
    if (b == 0 && t.text) out += TextLine(*t.text);
    if (b > 0) out += "    text: the same answer as for search 1\n";
  }
  if (t.verdict == Verdict::kHeld && t.held_by < t.block_count) {
    const std::string later = t.held_by + 1 == t.block_count ? "search " + std::to_string(t.block_count)
                                                             : "searches " + std::to_string(t.held_by + 1) + " to " +
                                                                   std::to_string(t.block_count);
    out += "  " + later + ": not tried, a message is held once\n";
  }
  return out + "  decision: " + DecisionText(t, turn) + "\n";
}

std::string SubjectText(const Subject& s, const HostParams& params) {
  const IndexRecord& m = s.fields;
  std::string out;
  if (s.on_board) {
    out = "Message " + std::to_string(m.message_number) + ", record " + std::to_string(s.record) + " of " +
          std::to_string(s.records) + " in " + params.index_path + "\n";
  } else {
    out = "A message not on the BBS\n";
  }
  out += "  from " + Shown(m.sender) + " to " + Shown(m.to_call) + " @ " + Shown(m.at_bbs);
  if (s.on_board) out += ", status byte " + std::to_string(m.status);
  return out + "\n  title " + Shown(m.title) + "\n";
}

std::string TurnsText(const std::vector<Turn>& turns, const std::vector<std::string>& unprocessed) {
  std::string out;
  for (const Turn& turn : turns) {
    out += "\n" + turn.path + "\n";
    if (!turn.loaded) {
      out += "  not read; a run says:\n";
      out += turn.console.empty() ? "" : "    " + turn.console;
      continue;
    }
    out += TrialText(turn);
  }
  for (const std::string& name : unprocessed) {
    out += "\n" + name + "\n  not processed: the run ends at the bad configuration file before it\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// JSON: texts are byte strings, so each byte above 127 is written as the
// character of the same number (\u0080 to \u00ff).

std::string JsonString(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b > 0x7E) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonNumber(float value) {
  if (!std::isfinite(value)) return "null";
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

std::string JsonBool(bool b) { return b ? "true" : "false"; }

class JsonObject {
 public:
  JsonObject& Add(const char* key, const std::string& json) {
    out_ += (out_.empty() ? "{" : ",") + JsonString(key) + ":" + json;
    return *this;
  }
  std::string Done() const { return out_.empty() ? "{}" : out_ + "}"; }

 private:
  std::string out_;
};

template <typename T, typename Fn>
std::string JsonArray(const std::vector<T>& items, Fn&& fn) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + fn(items[i]);
  return out + "]";
}

template <typename T, typename Fn>
std::string JsonOptional(const std::optional<T>& value, Fn&& fn) {
  return value ? fn(*value) : "null";
}

std::string EntryJson(const EntryTrial& e) {
  JsonObject o;
  if (e.block > 0) o.Add("block", std::to_string(e.block));
  return o.Add("entry", std::to_string(e.number))
      .Add("text", JsonString(e.entry))
      .Add("occurs", JsonBool(e.occurs))
      .Done();
}

std::string ListJson(const ListTrial& list) {
  return JsonObject()
      .Add("wildcard", JsonBool(list.wildcard))
      .Add("entries", JsonArray(list.entries, EntryJson))
      .Add("match", JsonOptional(list.match, [](const std::string& m) { return JsonString(m); }))
      .Done();
}

std::string AddressJson(const AddressTrial& a) {
  return JsonObject()
      .Add("address", JsonString(a.address))
      .Add("exact", JsonBool(a.exact))
      .Add("value", JsonString(a.value))
      .Add("accepts", JsonBool(a.accepts))
      .Done();
}

std::string TextJson(const TextTrial& text) {
  return JsonObject()
      .Add("path", text.path.empty() ? "null" : JsonString(text.path))
      .Add("searchable", JsonBool(text.searchable))
      .Add("word", JsonOptional(text.word, [](const std::string& w) { return JsonString(w); }))
      .Add("word_number", text.word ? std::to_string(text.word_number) : "null")
      .Add("position", text.word ? std::to_string(text.position) : "null")
      .Done();
}

std::string TrialJson(const Turn& turn) {
  const Trial& t = turn.trial;
  size_t index = 0;
  const std::string blocks = JsonArray(t.blocks, [&](const BlockTrial& b) {
    return JsonObject()
        .Add("block", std::to_string(++index))
        .Add("look_one", ListJson(b.look_one))
        .Add("look_two", ListJson(b.look_two))
        .Done();
  });
  const bool status_known = t.verdict != Verdict::kRecordOne;
  JsonObject walk;
  walk.Add("ends_at_record", t.walk_ends_at ? std::to_string(t.walk_ends_at->first) : "null")
      .Add("ends_at_message", t.walk_ends_at ? std::to_string(t.walk_ends_at->second) : "null");
  return JsonObject()
      .Add("last_checked", JsonNumber(t.last_checked))
      .Add("status", status_known ? std::to_string(t.status) : "null")
      .Add("status_examined", status_known ? JsonBool(t.status_examined) : "null")
      .Add("walk", walk.Done())
      .Add("newer", JsonOptional(t.newer, JsonBool))
      .Add("already_held", JsonOptional(t.already_held, JsonBool))
      .Add("accept_calls",
           JsonOptional(t.accept_calls,
                        [](const std::vector<EntryTrial>& calls) { return JsonArray(calls, EntryJson); }))
      .Add("left_address", JsonOptional(t.left, AddressJson))
      .Add("right_address", JsonOptional(t.right, AddressJson))
      .Add("blocks", blocks)
      .Add("text", JsonOptional(t.text, TextJson))
      .Add("decision", JsonString(VerdictName(t.verdict)))
      .Add("held", JsonBool(t.verdict == Verdict::kHeld))
      .Add("held_by_block", t.verdict == Verdict::kHeld ? std::to_string(t.held_by) : "null")
      .Add("error", t.verdict == Verdict::kError ? JsonString(t.error) : "null")
      .Done();
}

std::string SubjectJson(const Subject& s) {
  const IndexRecord& m = s.fields;
  JsonObject o;
  o.Add("number", s.on_board ? std::to_string(m.message_number) : "null")
      .Add("record", s.on_board ? std::to_string(s.record) : "null")
      .Add("status", s.on_board ? std::to_string(m.status) : "null")
      .Add("from", JsonString(m.sender))
      .Add("to", JsonString(m.to_call))
      .Add("at", JsonString(m.at_bbs))
      .Add("title", JsonString(m.title));
  return o.Done();
}

std::string DocumentJson(const char* mode, const Subject& subject, const HostParams& params,
                         const std::vector<Turn>& turns, const std::vector<std::string>& unprocessed) {
  std::string files = "[";
  for (const Turn& turn : turns) {
    JsonObject o;
    o.Add("file", JsonString(turn.path)).Add("read", JsonBool(turn.loaded));
    o.Add("console", JsonString(turn.console));
    o.Add("trial", turn.loaded ? TrialJson(turn) : "null");
    files += (files.size() > 1 ? "," : "") + o.Done();
  }
  for (const std::string& name : unprocessed) {
    files += (files.size() > 1 ? "," : "") + JsonObject()
                                                 .Add("file", JsonString(name))
                                                 .Add("read", "false")
                                                 .Add("console", "\"\"")
                                                 .Add("trial", "null")
                                                 .Done();
  }
  files += "]";
  return JsonObject()
             .Add("mode", JsonString(mode))
             .Add("index", JsonString(params.index_path))
             .Add("records", subject.on_board ? std::to_string(subject.records) : "null")
             .Add("message", SubjectJson(subject))
             .Add("files", files)
             .Done() +
         "\n";
}

// ---------------------------------------------------------------------------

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

// The configuration files of the list that no turn reached: those after a
// bad configuration file.
std::vector<std::string> Unprocessed(const std::string& tail, const HostParams& params, size_t turns) {
  const std::vector<std::string> list = ConfigFileList(tail);
  std::vector<std::string> names;
  for (size_t i = turns; i < list.size(); ++i) names.push_back(params.program_directory + list[i]);
  return names;
}

int Explain(Platform& platform, const ExplainRequest& request, OverlayFileSystem& overlay, const HostParams& params,
            const Subject& subject) {
  KeptConsole console(platform.console);
  Platform below{overlay, platform.clock, console};
  Explainer explainer(overlay, params, subject, request.text_file, console);
  RunSequence(below, request.command_tail, &explainer);
  const std::vector<Turn> turns = explainer.Finish();
  const std::vector<std::string> unprocessed = Unprocessed(request.command_tail, params, turns.size());
  if (request.json) {
    platform.console.Write(DocumentJson(subject.on_board ? "explain" : "test", subject, params, turns, unprocessed));
  } else {
    platform.console.Write(SubjectText(subject, params) + TurnsText(turns, unprocessed) +
                           "\nNothing was written, created or deleted.\n");
  }
  return 0;
}

}  // namespace

int ExplainMessage(Platform& platform, const ExplainRequest& request) {
  OverlayFileSystem overlay(platform.fs);
  Files files(overlay);
  const HostParams params = ReadParams(files);
  Subject subject;
  subject.fields.message_number = request.message_number;
  std::string problem;
  try {
    IndexFile index(files, params.index_path);
    subject.records = index.RecordCount();
    std::vector<char> images(subject.records * kRecordSize);
    index.ReadRecords(1, subject.records, images.data());
    // The newest record of that number: the one the walk meets first.
    for (uint64_t r = subject.records; r >= 1 && !subject.on_board; --r) {
      const IndexRecord record = Decoded(images.data() + (r - 1) * kRecordSize);
      if (record.message_number != request.message_number) continue;
      subject.on_board = true;
      subject.record = r;
      subject.fields = record;
    }
  } catch (const RunError& e) {
    problem = "the message index cannot be read: " + ErrorText(e);
  }
  files.CloseAll();
  if (!subject.on_board) {
    if (problem.empty()) {
      problem = "message " + std::to_string(request.message_number) + " is not in the message index " +
                Shown(params.index_path) + " (" + std::to_string(subject.records) + " records)";
    }
    if (request.json) {
      platform.console.Write(JsonObject().Add("mode", "\"explain\"").Add("error", JsonString(problem)).Done() + "\n");
    } else {
      platform.console.WriteError("tarvex: " + problem + "\n");
    }
    return 1;
  }
  return Explain(platform, request, overlay, params, subject);
}

int TestMessage(Platform& platform, const ExplainRequest& request) {
  OverlayFileSystem overlay(platform.fs);
  if (request.text_file) {
    Files files(overlay);
    try {
      files.OpenForReading(kTextChannel, *request.text_file);
      files.CloseAll();
    } catch (const RunError& e) {
      platform.console.WriteError("tarvex: --text " + *request.text_file + ": cannot be read: " + ErrorText(e) + "\n");
      return 2;
    }
  }
  Files files(overlay);
  const HostParams params = ReadParams(files);
  Subject subject;
  subject.fields.title = request.title;
  subject.fields.sender = request.from;
  subject.fields.to_call = request.to;
  subject.fields.at_bbs = request.at;
  return Explain(platform, request, overlay, params, subject);
}

}  // namespace tarvex
