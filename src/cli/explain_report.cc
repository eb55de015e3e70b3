// The text and the JSON document of an explanation.
#include "cli/explain_report.h"

#include <charconv>
#include <cmath>

#include "cli/json.h"
#include "config/config_warnings.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"

namespace tarvex {

// Turns the finished facts of an explanation into a plain text for people or one JSON document for
// programs, running no test itself. Both outputs start from the subject and then walk the turns in
// order, followed by the configuration files that no turn reached. Each turn goes through one
// function per kind of test, and an optional fact left unset is a test the scan did not reach: the
// text leaves its line out and the JSON writes null. The verdict says which other fields have
// meaning, such as the holding block or the error. Everything is built as returned strings, with
// no shared state.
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
  // Reached only for a value outside the cases above; without a default case, a compiler can warn
  // when a new enumerator is not handled.
  return "";
}

namespace {

// ---------------------------------------------------------------------------
// Text.

std::string Number(float value) { return Trim(ValueText(value)); }

// Gives an empty string for an empty list, so callers word that case themselves before calling.
// With outcomes, two entries read: "FOR SALE" not found, "MONEY" found.
std::string Quoted(const std::vector<EntryTrial>& entries, bool with_outcome) {
  std::string out;
  for (const EntryTrial& e : entries) {
    if (!out.empty()) out += ", ";
    out += Shown(e.entry);
    if (with_outcome) out += e.occurs ? " found" : " not found";
  }
  return out;
}

// The wildcard is looked at before the empty check, because a wildcard list may carry no tested
// entries and would otherwise be shown as having no entry.
std::string ListLine(const char* key, const ListTrial& list) {
  std::string line = std::string("    ") + key + ": ";
  if (list.wildcard) return line + "the wildcard \"*\": matches every title\n";
  if (list.entries.empty()) return line + "no entry: no match\n";
  line += Quoted(list.entries, true);
  return line + (list.match ? "; match " + Shown(*list.match) : "; no match") + "\n";
}

// Each return rules out one state, so the word is dereferenced only when there is one. Letters
// count from 1: "lottery" in "a lottery ticket" is found at letter 3.
std::string TextLine(const TextTrial& text) {
  if (text.path.empty()) return "    text: none given; a message without a text is never held\n";
  std::string line = "    text " + text.path + ": ";
  if (!text.searchable) return line + "missing, empty or of one byte: cannot be searched\n";
  if (!text.word) return line + "no bad word found\n";
  return line + "bad word " + std::to_string(text.word_number) + " " + Shown(*text.word) + " found at letter " +
         std::to_string(text.position) + "\n";
}

// An empty address accepts everything, so it returns before the value or the outcome is shown.
// Otherwise the exact flag picks the wording: with the address "AL" and the to-call "CALL", a
// plain address says "contains it", while an exact one says "does not equal it".
std::string AddressLine(const char* key, const char* side, const AddressTrial& a) {
  std::string line = std::string("  ") + key + " ";
  if (a.address.empty()) return line + "empty: accepts every " + side + "\n";
  line += Shown(a.address) + (a.exact ? " exact: the " + std::string(side) + " " + Shown(a.value) +
                                            (a.accepts ? " equals it" : " does not equal it")
                                      : ": the " + std::string(side) + " " + Shown(a.value) +
                                            (a.accepts ? " contains it" : " does not contain it"));
  return line + (a.accepts ? "\n" : ": passed over\n");
}

// Every verdict but kHeld returns from the switch. A new enumerator without a case would fall out
// of it into the held wording, which needs at least one tried block.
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
    // The error belongs to a newer message, so this trial has no error text of its own; the
    // wording comes from the turn's console lines instead.
    case Verdict::kTurnEndsBefore:
      return "not held: a run-time error ends the turn before it (" + Trim(turn.console) + ")";
    case Verdict::kHeld: break;
  }
  std::string text = "held by search " + std::to_string(t.held_by);
  // Only tried blocks are stored and trying stops at the one that holds, so the last block is the
  // holder. Calling back() needs the list not to be empty, which a held verdict must guarantee.
  const BlockTrial& b = t.blocks.back();
  std::vector<std::string> why;
  if (b.look_one.match) why.push_back("LOOK_ONE " + Shown(*b.look_one.match));
  if (b.look_two.match) why.push_back("LOOK_TWO " + Shown(*b.look_two.match));
  // The bad word is a reason beside the title matches, not instead of them, so one hold can list
  // up to three reasons, joined by commas.
  if (t.text && t.text->word) {
    why.push_back("bad word " + Shown(*t.text->word) + " at letter " + std::to_string(t.text->position));
  }
  std::string joined;
  for (const std::string& w : why) joined += (joined.empty() ? "" : ", ") + w;
  return text + " (" + joined + ")";
}

// Prints the tests in the order the scan makes them. Each optional is checked for presence first,
// so the lines stop where the scan stopped and the decision always comes last.
std::string TrialText(const Turn& turn) {
  const Trial& t = turn.trial;
  std::string out = "  LAST_MSG " + Number(t.last_checked) + "\n";
  // Record 1 is never examined, so its status byte is not shown; the JSON writes null for it in
  // the same case.
  if (t.verdict == Verdict::kRecordOne) return out + "  decision: " + DecisionText(t, turn) + "\n";
  out += "  status byte " + std::to_string(t.status) +
         (t.status_examined ? ": 33 or less\n" : ": above 33, passed over at once\n");
  if (t.walk_ends_at) {
    out += "  the walk ends first at record " + std::to_string(t.walk_ends_at->first) + ", message " +
           std::to_string(t.walk_ends_at->second) + ", which is not above LAST_MSG\n";
  }
  if (t.newer) {
    // The outer check asks whether the test was made, the dereferenced value what it answered;
    // mixing them up would show an unmade test as a failed one.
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
    // The text has one answer for the whole message, not one per block, so it is written out under
    // search 1 and later blocks only refer to it.
    if (b == 0 && t.text) out += TextLine(*t.text);
    if (b > 0) out += "    text: the same answer as for search 1\n";
  }
  // Names the blocks left untried after a hold. Held by 1 of 2 gives "search 2"; held by 1 of 4
  // gives "searches 2 to 4"; a hold by the last block adds no line.
  if (t.verdict == Verdict::kHeld && t.held_by < t.block_count) {
    const std::string later = t.held_by + 1 == t.block_count ? "search " + std::to_string(t.block_count)
                                                             : "searches " + std::to_string(t.held_by + 1) + " to " +
                                                                   std::to_string(t.block_count);
    out += "  " + later + ": not tried, a message is held once\n";
  }
  return out + "  decision: " + DecisionText(t, turn) + "\n";
}

// Record numbers, the index path and the status byte are shown only for a message on the board;
// for one that is not, these fields say nothing about it.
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
    // A file that was not loaded has no trial worth showing, so the run's own console lines stand
    // in its place.
    if (!turn.loaded) {
      out += "  not read; a run says:\n";
      // No line end is added here: the console text has to bring its own. Only its first line gets
      // the indent.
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
// JSON: texts are written by the sysop's modes' one string writer
// (cli/json.h); the objects here are built as texts, member by member.

std::string JsonNumber(float value) {
  // JSON has no form for infinity or NaN, so these become null.
  if (!std::isfinite(value)) return "null";
  char buf[32];
  // Without a precision, to_chars writes the shortest digits that read back as the same float,
  // whatever the locale: 100 gives "100". It adds no terminating zero, so the string is built from
  // the end pointer.
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

std::string JsonBool(bool b) { return b ? "true" : "false"; }

// Collects members as text, in the order added. An empty buffer means no member yet, which decides
// between the opening brace and a comma. Keys are not checked for duplicates.
class JsonObject {
 public:
  // The value must already be JSON: plain text has to go through JsonString first, or the document
  // breaks. The returned reference allows chaining on a temporary, as long as Done() is called in
  // the same expression.
  JsonObject& Add(const char* key, const std::string& json) {
    out_ += (out_.empty() ? "{" : ",") + JsonString(key) + ":" + json;
    return *this;
  }
  // Adds the closing brace to a copy, leaving the buffer as it was.
  std::string Done() const { return out_.empty() ? "{}" : out_ + "}"; }

 private:
  std::string out_;
};

// Calls fn once per item, from first to last; TrialJson numbers its blocks by counting these
// calls. fn must return a std::string for the joining to compile.
template <typename T, typename Fn>
std::string JsonArray(const std::vector<T>& items, Fn&& fn) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + fn(items[i]);
  return out + "]";
}

template <typename T, typename Fn>
std::string JsonOptional(const std::optional<T>& value, Fn&& fn) {
  // Tests presence, not content: an optional bool holding false gives "false", and only an unset
  // one gives "null".
  return value ? fn(*value) : "null";
}

std::string EntryJson(const EntryTrial& e) {
  JsonObject o;
  // Block numbers start at 1, so 0 means the entry was not tied to a block, and the member is left
  // out rather than written as null.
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

// Without a bad word, the number and position are null, since their default 0 could be taken for a
// real place although both count from 1.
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
  // Blocks do not store their own number; the lambda raises this before use, so the first is 1, in
  // line with held_by_block.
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
  // The walk object is always present, with both members null when no newer message ended the
  // walk, so readers need not test for it.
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

// Writes the same members for every subject; number, record and status are null for a message not
// on the board.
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

// Read and unprocessed files share one array and the same four members, so a reader can handle
// each entry alike.
std::string DocumentJson(const char* mode, const Subject& subject, const HostParams& params,
                         const std::vector<Turn>& turns, const std::vector<std::string>& unprocessed) {
  std::string files = "[";
  for (const Turn& turn : turns) {
    JsonObject o;
    o.Add("file", JsonString(turn.path)).Add("read", JsonBool(turn.loaded));
    o.Add("console", JsonString(turn.console));
    // The trial of an unread file must not be written: its verdict starts as kNoMatch and would
    // look like a real decision.
    o.Add("trial", turn.loaded ? TrialJson(turn) : "null");
    // The array text starts as "[", so a length above 1 means an entry is already there and a
    // comma is needed.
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

}  // namespace

std::string ExplanationText(const Subject& subject, const HostParams& params, const std::vector<Turn>& turns,
                            const std::vector<std::string>& unprocessed) {
  // The closing sentence is fixed text that nothing here checks; it is for the callers to keep it
  // true.
  return SubjectText(subject, params) + TurnsText(turns, unprocessed) + "\nNothing was written, created or deleted.\n";
}

std::string ExplanationJson(const char* mode, const Subject& subject, const HostParams& params,
                            const std::vector<Turn>& turns, const std::vector<std::string>& unprocessed) {
  return DocumentJson(mode, subject, params, turns, unprocessed);
}

std::string MissingMessageJson(const std::string& problem) {
  // Add takes finished JSON, so the literal carries its own quotes, while the problem text is
  // quoted and escaped by JsonString.
  return JsonObject().Add("mode", "\"explain\"").Add("error", JsonString(problem)).Done() + "\n";
}

}  // namespace tarvex
