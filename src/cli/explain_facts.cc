// The text and the JSON document of an explanation.
#include "cli/explain_facts.h"

#include <sstream>

#include "cli/json.h"
#include "config/config_warnings.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"

namespace tarvex {

// Being odd is not enough: the message must be on the board and IsExaminedStatus must accept its
// status byte. A message given by --test is therefore never held here, whatever its fields.
bool IsHeld(const Subject& subject) {
  const uint8_t status = subject.fields.status;
  return subject.on_board && IsExaminedStatus(status) && status % 2 != 0;
}

// These names are the values of "decision" in the JSON document, so renaming one changes what
// readers of that output must match.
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
  // Reached only by a value outside the cases above. With no default label, a compiler that warns
  // about unhandled enumerators can point here when a verdict is added.
  return "";
}

namespace {

// ---------------------------------------------------------------------------
// Text.

std::string Number(float value) { return Trim(ValueText(value)); }

// An empty list gives an empty string, so callers test for that first and print wording of their
// own.
std::string Quoted(const std::vector<EntryTrial>& entries, bool with_outcome) {
  std::string out;
  for (const EntryTrial& e : entries) {
    if (!out.empty()) out += ", ";
    out += Shown(e.entry);
    if (with_outcome) out += e.occurs ? " found" : " not found";
  }
  return out;
}

// The wildcard is tested before the entries, so a list holding it reads as matching even if
// nothing else is listed. An empty list counts as no match, not as a match of everything.
std::string ListLine(const ListKey& key, const ListTrial& list) {
  std::string line = "    " + std::string(key.key) + ": ";
  if (list.wildcard) return line + "the wildcard \"*\": matches every " + std::string(NameOf(key.field).field) + "\n";
  if (list.entries.empty()) return line + "no entry: no match\n";
  line += Quoted(list.entries, true);
  return line + (list.match ? "; match " + Shown(*list.match) : "; no match") + "\n";
}

// Each return guards the next line: the path must be given, then the text searchable, and only
// then may the word be tested and dereferenced.
std::string TextLine(const TextTrial& text) {
  if (text.path.empty()) return "    text: none given; a message without a text is never held\n";
  std::string line = "    text " + Escaped(text.path) + ": ";
  if (!text.searchable) return line + "missing, empty or of one byte: cannot be searched\n";
  if (!text.word) return line + "no bad word found\n";
  return line + "bad word " + std::to_string(text.word_number) + " " + Shown(*text.word) + " found at letter " +
         std::to_string(text.position) + "\n";
}

// An empty address accepts everything, the opposite of an empty search list. Otherwise the two
// sides are tied by equality when exact and by containment when not: address AB against value XABY
// reads "contains it", while the same pair marked exact reads "does not equal it: passed over".
std::string AddressLine(const char* key, const char* side, const AddressTrial& a) {
  std::string line = std::string("  ") + key + " ";
  if (a.address.empty()) return line + "empty: accepts every " + side + "\n";
  line += Shown(a.address) + (a.exact ? " exact: the " + std::string(side) + " " + Shown(a.value) +
                                            (a.accepts ? " equals it" : " does not equal it")
                                      : ": the " + std::string(side) + " " + Shown(a.value) +
                                            (a.accepts ? " contains it" : " does not contain it"));
  return line + (a.accepts ? "\n" : ": passed over\n");
}

// Every verdict but kHeld is answered inside the switch. kHeld breaks out, because its sentence is
// put together from the lists and the text that matched.
std::string DecisionText(const Trial& t, const Turn& turn) {
  switch (t.verdict) {
    case Verdict::kRecordOne: return "not held: the walk never examines record 1";
    case Verdict::kStatusAbove33: return "not held: a status byte above 33 is passed over";
    case Verdict::kWalkEndsBefore: return "not held: the walk ends before it comes to this message";
    case Verdict::kNotNewer: return "not held: the walk ends at this message";
    case Verdict::kAlreadyHeld:
      return "not held: already held" +
             (t.held_earlier_by ? ", by " + *t.held_earlier_by + " earlier in this run" : std::string());
    case Verdict::kAcceptedSender: return "not held: the sender is an accepted call";
    case Verdict::kAddressFails: return "not held: the address fails";
    case Verdict::kNoBlock: return "not held: the file has no search block";
    case Verdict::kNotSearchable: return "not held: its text cannot be searched";
    case Verdict::kNoMatch: return "not held: no search block matches";
    case Verdict::kError: return "not held: " + t.error + " ends the turn here";
    case Verdict::kTurnEndsBefore:
      // The console text is trimmed because it is set inside parentheses, where a trailing newline
      // would break the decision line.
      return "not held: a run-time error ends the turn before it (" + Trim(turn.console) + ")";
    case Verdict::kHeld: break;
  }
  std::string text = "held by search " + std::to_string(t.held_by);
  // Searches after the holding one are not tried, so the last block recorded is the one that held
  // the message. A kHeld trial must therefore have at least one block, as back() on an empty
  // vector is undefined.
  const BlockTrial& b = t.blocks.back();
  std::vector<std::string> why;
  for (size_t l = 0; l < kListCount; ++l) {
    // Only lists in the kHolds role are reasons for holding; accept lists are skipped even though
    // they share the same index.
    if (kListKeys[l].role == ListRole::kHolds && b.lists[l].match) {
      why.push_back(std::string(kListKeys[l].key) + " " + Shown(*b.lists[l].match));
    }
  }
  // The text's answer is stored once for the trial, not per block, so it is read from the trial
  // whichever search held the message.
  if (t.text && t.text->word) {
    why.push_back("bad word " + Shown(*t.text->word) + " at letter " + std::to_string(t.text->position));
  }
  // With two reasons the result has the form "held by search 2 (KEY entry, bad word entry at
  // letter 14)".
  std::string joined;
  for (const std::string& w : why) joined += (joined.empty() ? "" : ", ") + w;
  return text + " (" + joined + ")";
}

// The tests after the already-held test, and the decision.
std::string TestsText(const Trial& t, const Turn& turn) {
  std::string out;
  // An absent `accepted` means the sender test was not reached, and the loop then prints nothing.
  // An empty list inside it was reached and prints "none listed".
  for (size_t l = 0; t.accepted && l < kListCount; ++l) {
    if (kListKeys[l].role != ListRole::kAccepts) continue;
    const std::string accepted = "  accepted " + std::string(NameOf(kListKeys[l].field).values);
    const std::vector<EntryTrial>& entries = (*t.accepted)[l];
    out += entries.empty() ? accepted + ": none listed\n"
                           : accepted + " (of every search block): " + Quoted(entries, true) + "\n";
  }
  // An address that was not tried is absent and leaves no line, so the output stops where the
  // tests stopped.
  if (t.left) out += AddressLine("LEFT_ADDR", "to-call", *t.left);
  if (t.right) out += AddressLine("RIGHT_ADDR", "at-BBS", *t.right);
  for (size_t b = 0; b < t.blocks.size(); ++b) {
    out += "  search " + std::to_string(b + 1) + "\n";
    for (size_t l = 0; l < kListCount; ++l) {
      if (kListKeys[l].role == ListRole::kHolds) out += ListLine(kListKeys[l], t.blocks[b].lists[l]);
    }
    // The text has one answer for all searches, so it is spelled out under search 1 and only
    // referred to under the later ones.
    if (b == 0 && t.text) out += TextLine(*t.text);
    if (b > 0) out += "    text: the same answer as for search 1\n";
  }
  // held_by counts from 1, so it is also the number of searches tried. Held by 2 of 3 gives
  // "search 3"; held by 2 of 5 gives "searches 3 to 5"; held by the last gives no line.
  if (t.verdict == Verdict::kHeld && t.held_by < t.block_count) {
    const std::string later = t.held_by + 1 == t.block_count ? "search " + std::to_string(t.block_count)
                                                             : "searches " + std::to_string(t.held_by + 1) + " to " +
                                                                   std::to_string(t.block_count);
    out += "  " + later + ": not tried, a message is held once\n";
  }
  return out + "  decision: " + DecisionText(t, turn) + "\n";
}

// Each line comes out ending in a newline, even if the last one had none, and an empty input stays
// empty.
std::string Indented(const std::string& lines) {
  std::string out;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) out += "  " + line + "\n";
  return out;
}

// What the file's rules decide on the message as if it were new, after the
// walk's own verdict.
std::string AsIfNewText(const Turn& turn) {
  // The empty result lets TrialText append this part without asking whether there is one.
  if (!turn.as_if_new) return {};
  const Trial& n = *turn.as_if_new;
  std::string out = "  as if new:\n";
  // This verdict and the next do not depend on LAST_MSG, so treating the message as new cannot
  // change them and there are no tests to list.
  if (n.verdict == Verdict::kRecordOne) {
    return out +
           "    record 1: the walk never examines it, whatever LAST_MSG\n    decision: not held: never examined\n";
  }
  if (n.verdict == Verdict::kStatusAbove33) {
    return out + "    status byte " + std::to_string(n.status) +
           ": above 33, passed over at once, whatever LAST_MSG\n    decision: not held: never examined\n";
  }
  // TestsText indents its lines for the top level of a turn; two more spaces set them under the
  // "as if new" heading.
  return out + "    status byte " + std::to_string(n.status) + ", above LAST_MSG\n" + Indented(TestsText(n, turn));
}

// `since` only adds the label here. The value printed is the trial's own last_checked, which must
// already reflect the option.
std::string TrialText(const Turn& turn, std::optional<uint16_t> since) {
  const Trial& t = turn.trial;
  std::string out = "  LAST_MSG " + Number(t.last_checked) + (since ? " (--since)\n" : "\n");
  // Record 1 is decided before its status byte counts, so the status line is left out; TrialJson
  // writes null for it in the same case.
  if (t.verdict == Verdict::kRecordOne) return out + "  decision: " + DecisionText(t, turn) + "\n" + AsIfNewText(turn);
  out += "  status byte " + std::to_string(t.status) +
         (t.status_examined ? ": 33 or less\n" : ": above 33, passed over at once\n");
  // The pair holds the record first and the message number second.
  if (t.walk_ends_at) {
    out += "  the walk ends first at record " + std::to_string(t.walk_ends_at->first) + ", message " +
           std::to_string(t.walk_ends_at->second) + ", which is not above LAST_MSG\n";
  }
  // `newer` has three states: absent when the comparison was not made, otherwise its outcome.
  // Testing the optional alone would take a false answer for a true one. `already_held` below
  // works the same way.
  if (t.newer) {
    out += *t.newer ? "  above LAST_MSG: the walk examines it\n" : "  not above LAST_MSG: the walk ends here\n";
  }
  if (t.already_held && !*t.already_held) out += "  status byte even: not held yet\n";
  if (t.already_held && *t.already_held) {
    out += "  status byte odd: already held" +
           (t.held_earlier_by ? ", by " + *t.held_earlier_by + " earlier in this run" : std::string()) + "\n";
  }
  return out + TestsText(t, turn) + AsIfNewText(turn);
}

// "--from "n0call1" is taken as "N0CALL", as the index stores it:
// upper-cased and cut to the 6 characters of its field".
std::string AdjustmentText(const Adjustment& a) {
  std::string how;
  if (a.upper_cased) how = "upper-cased";
  // The joining word appears only when the value was upper-cased as well, so a cut alone reads
  // "cut to the 6 characters of its field" for a width of 6.
  if (a.cut) how += (how.empty() ? "" : " and ") + std::string("cut to the ") + std::to_string(a.width) +
                    " characters of its field";
  return a.option + " " + Shown(a.given) + " is taken as " + Shown(a.taken) + ", as the index stores it: " + how;
}

std::string SubjectText(const Subject& s, const HostParams& params) {
  const IndexRecord& m = s.fields;
  std::string out;
  // Record number, index path and status byte mean something only for a message in the index, so
  // --test output leaves them out here and below.
  if (s.on_board) {
    out = "Message " + std::to_string(m.message_number) + ", record " + std::to_string(s.record) + " of " +
          std::to_string(s.records) + " in " + params.index_path + "\n";
    if (IsHeld(s)) out += "  held: status byte " + std::to_string(m.status) + " (odd)\n";
  } else {
    out = "A message not on the BBS\n";
  }
  out += "  from " + Shown(m.sender) + " to " + Shown(m.to_call) + " @ " + Shown(m.at_bbs);
  if (s.on_board) out += ", status byte " + std::to_string(m.status);
  out += "\n  title " + Shown(m.title) + "\n";
  for (const Adjustment& a : s.adjustments) out += "  " + AdjustmentText(a) + "\n";
  return out;
}

std::string TurnsText(const std::vector<Turn>& turns, const std::vector<std::string>& unprocessed,
                      std::optional<uint16_t> since) {
  std::string out;
  for (const Turn& turn : turns) {
    out += "\n" + turn.path + "\n";
    // Without loaded criteria there is no trial worth printing, so what the run says stands in for
    // it, and `continue` keeps TrialText away.
    if (!turn.loaded) {
      out += "  not read; a run says:\n";
      std::istringstream lines(turn.console);
      for (std::string line; std::getline(lines, line);) out += "    " + line + "\n";
      continue;
    }
    out += TrialText(turn, since);
  }
  // These files come last because the run stopped before reaching them; they have a name but no
  // turn.
  for (const std::string& name : unprocessed) {
    out += "\n" + name + "\n  not processed: the run ends at the bad configuration file before it\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// JSON.

void EntryJson(JsonWriter& json, const EntryTrial& e) {
  json.BeginObject();
  // Block numbers count from 1 and 0 stands for none, in which case the key is left out instead of
  // being written as null.
  if (e.block > 0) json.Key("block").Int(static_cast<int64_t>(e.block));
  json.Key("entry").Int(static_cast<int64_t>(e.number)).Key("text").String(e.entry).Key("occurs").Bool(e.occurs);
  json.EndObject();
}

// No entries gives an empty array. Callers write null themselves where the list was not tried, so
// the two cases stay distinct.
void EntriesJson(JsonWriter& json, const std::vector<EntryTrial>& entries) {
  json.BeginArray();
  for (const EntryTrial& e : entries) EntryJson(json, e);
  json.EndArray();
}

void ListJson(JsonWriter& json, const ListTrial& list) {
  json.BeginObject().Key("wildcard").Bool(list.wildcard).Key("entries");
  EntriesJson(json, list.entries);
  json.Key("match");
  // The conditional serves as a statement: exactly one value must follow each key, and either arm
  // writes one.
  list.match ? json.String(*list.match) : json.Null();
  json.EndObject();
}

// The key is written even when the address was not tried, with null as its value, so the set of
// keys stays the same.
void AddressJson(JsonWriter& json, const char* key, const std::optional<AddressTrial>& a) {
  json.Key(key);
  if (!a) {
    json.Null();
    return;
  }
  json.BeginObject().Key("address").String(a->address).Key("exact").Bool(a->exact);
  json.Key("value").String(a->value).Key("accepts").Bool(a->accepts).EndObject();
}

void OptionalBool(JsonWriter& json, const char* key, const std::optional<bool>& b) {
  json.Key(key);
  b ? json.Bool(*b) : json.Null();
}

// An unsigned count, or null when it is not known.
void CountOrNull(JsonWriter& json, const char* key, bool known, uint64_t n) {
  // `n` is evaluated by the caller even when `known` is false, so it must be an expression that is
  // valid in both cases.
  json.Key(key);
  known ? json.Int(static_cast<int64_t>(n)) : json.Null();
}

void TextJson(JsonWriter& json, const std::optional<TextTrial>& text) {
  json.Key("text");
  if (!text) {
    json.Null();
    return;
  }
  json.BeginObject().Key("path");
  text->path.empty() ? json.Null() : json.String(text->path);
  json.Key("searchable").Bool(text->searchable).Key("word");
  text->word ? json.String(*text->word) : json.Null();
  // Number and position describe the word found, so both are null without one, instead of showing
  // a zero that could be read as a place in the text.
  CountOrNull(json, "word_number", text->word.has_value(), text->word_number);
  CountOrNull(json, "position", text->word.has_value(), text->position);
  json.EndObject();
}

// Writes both the real trial and the as-if-new one, so both objects have the same keys; whatever
// was not reached is null.
void TrialJson(JsonWriter& json, const Trial& t) {
  const bool status_known = t.verdict != Verdict::kRecordOne;
  const bool held = t.verdict == Verdict::kHeld;
  json.BeginObject().Key("last_checked").Number(t.last_checked);
  CountOrNull(json, "status", status_known, t.status);
  json.Key("status_examined");
  status_known ? json.Bool(t.status_examined) : json.Null();
  json.Key("walk").BeginObject();
  // The inner test is needed because the argument is evaluated regardless; dereferencing the empty
  // optional would be undefined.
  CountOrNull(json, "ends_at_record", t.walk_ends_at.has_value(), t.walk_ends_at ? t.walk_ends_at->first : 0);
  CountOrNull(json, "ends_at_message", t.walk_ends_at.has_value(), t.walk_ends_at ? t.walk_ends_at->second : 0);
  json.EndObject();
  OptionalBool(json, "newer", t.newer);
  OptionalBool(json, "already_held", t.already_held);
  json.Key("held_earlier_by");
  t.held_earlier_by ? json.String(*t.held_earlier_by) : json.Null();
  // Over every block: "accept_calls".
  for (size_t l = 0; l < kListCount; ++l) {
    if (kListKeys[l].role != ListRole::kAccepts) continue;
    // The key is derived from the configuration key: ACCEPT_CALL becomes accept_calls. Renaming an
    // entry of kListKeys thus changes the JSON too.
    json.Key(LowerCase(kListKeys[l].key) + "s");
    if (t.accepted) {
      EntriesJson(json, (*t.accepted)[l]);
    } else {
      json.Null();
    }
  }
  AddressJson(json, "left_address", t.left);
  AddressJson(json, "right_address", t.right);
  json.Key("blocks").BeginArray();
  // Only searches that were tried are listed, so the array can be shorter than the file's number
  // of blocks.
  for (size_t b = 0; b < t.blocks.size(); ++b) {
    json.BeginObject().Key("block").Int(static_cast<int64_t>(b + 1));
    for (size_t l = 0; l < kListCount; ++l) {
      if (kListKeys[l].role != ListRole::kHolds) continue;
      json.Key(LowerCase(kListKeys[l].key));
      ListJson(json, t.blocks[b].lists[l]);
    }
    json.EndObject();
  }
  json.EndArray();
  TextJson(json, t.text);
  json.Key("decision").String(VerdictName(t.verdict)).Key("held").Bool(held);
  CountOrNull(json, "held_by_block", held, t.held_by);
  json.Key("error");
  t.verdict == Verdict::kError ? json.String(t.error) : json.Null();
  json.EndObject();
}

void SubjectJson(JsonWriter& json, const Subject& s) {
  const IndexRecord& m = s.fields;
  json.Key("message").BeginObject();
  CountOrNull(json, "number", s.on_board, m.message_number);
  CountOrNull(json, "record", s.on_board, s.record);
  CountOrNull(json, "status", s.on_board, m.status);
  json.Key("held");
  // Null, not false, for a message off the board: the question does not apply to it.
  s.on_board ? json.Bool(IsHeld(s)) : json.Null();
  json.Key("from").String(m.sender).Key("to").String(m.to_call).Key("at").String(m.at_bbs);
  json.Key("title").String(m.title).Key("adjusted").BeginArray();
  for (const Adjustment& a : s.adjustments) {
    json.BeginObject().Key("option").String(a.option).Key("given").String(a.given).Key("taken").String(a.taken);
    json.Key("cut").Bool(a.cut).Key("upper_cased").Bool(a.upper_cased).EndObject();
  }
  json.EndArray().EndObject();
}

// A configuration file of the tail; `turn` is null for one no turn reached.
void FileJson(JsonWriter& json, const std::string& path, const Turn* turn) {
  // The null test must come first. `read` being true then guarantees a usable turn for the rest of
  // the function.
  const bool read = turn != nullptr && turn->loaded;
  json.BeginObject().Key("file").String(path).Key("read").Bool(read);
  json.Key("console").String(turn != nullptr ? turn->console : "").Key("trial");
  if (read) {
    TrialJson(json, turn->trial);
  } else {
    json.Null();
  }
  json.Key("as_if_new");
  if (read && turn->as_if_new) {
    TrialJson(json, *turn->as_if_new);
  } else {
    json.Null();
  }
  json.EndObject();
}

}  // namespace

// The parts go from the message itself, through the --since note that governs every file, to the
// files in order.
std::string ExplanationText(const Subject& subject, const HostParams& params, const std::vector<Turn>& turns,
                            const std::vector<std::string>& unprocessed, std::optional<uint16_t> since) {
  std::string out = SubjectText(subject, params);
  if (since) {
    out += "Each configuration file is examined as if its LAST_MSG were " + std::to_string(*since) + " (--since).\n";
  }
  return out + TurnsText(turns, unprocessed, since) + "\nNothing was written, created or deleted.\n";
}

std::string ExplanationJson(const char* mode, const Subject& subject, const HostParams& params,
                            const std::vector<Turn>& turns, const std::vector<std::string>& unprocessed,
                            std::optional<uint16_t> since) {
  JsonWriter json;
  json.BeginObject().Key("mode").String(mode).Key("since");
  since ? json.Int(*since) : json.Null();
  json.Key("index").String(params.index_path);
  CountOrNull(json, "records", subject.on_board, subject.records);
  SubjectJson(json, subject);
  json.Key("files").BeginArray();
  for (const Turn& turn : turns) FileJson(json, turn.path, &turn);
  // A null turn gives read false with an empty console and a null trial. A file that was tried but
  // not loaded also has read false, but its console carries what the run said.
  for (const std::string& name : unprocessed) FileJson(json, name, nullptr);
  json.EndArray().EndObject();
  return json.Text();
}

}  // namespace tarvex
