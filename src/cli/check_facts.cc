// The text and the JSON document of a configuration check.
#include "cli/check_facts.h"

#include "cli/json.h"
#include "config/bad_words.h"
#include "config/config_keys.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"

namespace tarvex {

// Joins the errors in the order the text report shows its sections: host, report file,
// configuration files, word list. The list is built anew on each call, so errors added later are
// seen by the next one.
std::vector<Finding> CheckFacts::Errors() const {
  std::vector<Finding> all = host.errors;
  all.insert(all.end(), report.errors.begin(), report.errors.end());
  for (const ConfigFacts& c : configs) all.insert(all.end(), c.errors.begin(), c.errors.end());
  all.insert(all.end(), words.errors.begin(), words.errors.end());
  return all;
}

// Notes come from the configuration files alone and count neither toward the status nor in the
// verdict.
std::vector<Finding> CheckFacts::Notes() const {
  std::vector<Finding> all;
  for (const ConfigFacts& c : configs) all.insert(all.end(), c.notes.begin(), c.notes.end());
  return all;
}

// Errors outrank warnings: one error and three warnings give 2, warnings alone 1, and neither 0.
int CheckFacts::Status() const { return !Errors().empty() ? 2 : warnings.empty() ? 0 : 1; }

namespace {

constexpr size_t kScreenWidth = 79;

// ---------------------------------------------------------------------------
// Text.

std::string AddressText(const std::string& address, bool exact, const std::string& side) {
  const std::string shown = PadRight(Shown(address), 14);
  // An empty address is handled first because it accepts everything whether or not it has the
  // exact mark; the text still mentions a mark that has no effect.
  if (address.empty()) {
    return shown + (exact ? "exact mark, but an empty address accepts every " : "accepts every ") + side;
  }
  if (exact) return shown + "exact: the " + side + " must be " + address;
  return shown + "the " + side + " must contain it";
}

std::string ErrorLines(const std::vector<Finding>& errors) {
  std::string out;
  for (const Finding& e : errors) out += "  error: " + e.text + "\n";
  return out;
}

std::string NoteLines(const std::vector<Finding>& notes) {
  std::string out;
  for (const Finding& n : notes) out += "  note: " + n.text + "\n";
  return out;
}

// What a walk under the file examines, and the LAST_MSG its rewrite writes.
std::string ExaminedLines(const Examined& e) {
  // The first number is the newest, as the walk goes down: three messages from 120 to 117 read "3
  // messages, 120 down to 117". The first and last numbers are used only when there is a message,
  // and the new LAST_MSG is shown even when there is none.
  std::string out = "  a run examines ";
  if (e.messages == 0) {
    out += "no message";
  } else if (e.messages == 1) {
    out += "1 message, " + std::to_string(e.first);
  } else {
    out += Plural(e.messages, "message", "messages") + ", " + std::to_string(e.first) + " down to " +
           std::to_string(e.last);
  }
  return out + "\n  new LAST_MSG " + Trim(ValueText(e.new_last_checked)) + "\n";
}

std::string HostText(const HostFacts& host) {
  const HostParams& p = host.params;
  // An empty directory is no error here; paths made from it are relative, so the note names the
  // current directory.
  auto directory_note = [](const std::string& dir) { return dir.empty() ? "  the current directory" : ""; };
  return "Host parameters from PARMS.BB\n" + ErrorLines(host.errors) + "  BB_SIGN      " + Shown(p.operator_call) +
         (p.operator_call.empty() ? "  empty" : "") + "\n" + "  MSG_FILE     " + Shown(p.index_path) + "  " +
         host.index_note + "\n" + "  MSG_DIR      " + Shown(p.text_directory) + directory_note(p.text_directory) +
         "\n" + "  ;TARVEX_DIR  " + Shown(p.program_directory) + directory_note(p.program_directory) + "\n";
}

std::string ReportText(const ReportFacts& report) {
  return "\nReport file " + report.path + "\n" + ErrorLines(report.errors) +
         (report.exists ? "  exists: a run appends its entries\n" : "  missing: a run creates it with its header\n");
}

std::string EntriesText(const ListKey& list, const std::vector<std::string>& entries) {
  // The key stands only beside entry 1; later entries are indented by the same width, so that
  // their numbers line up.
  const std::string lead = "    " + PadRight(std::string(list.key), 13);
  if (entries.empty()) return lead + "none\n";
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string line =
        (i == 0 ? lead : std::string(lead.size(), ' ')) + std::to_string(i + 1) + " " + Shown(entries[i]);
    // The message spells the limit out as "1 to 5", so it must change together with
    // kTestedEntries.
    if (i >= kTestedEntries) {
      line += "  never tested: only entries 1 to 5 are";
    } else if (i == 0 && list.role == ListRole::kHolds && entries[i] == "*") {
      line += "  wildcard: every " + std::string(NameOf(list.field).field) + " matches";
    }
    out += line + "\n";
  }
  return out;
}

std::string ConfigText(const ConfigFacts& config) {
  std::string out = "\nConfiguration file " + config.path + "\n" + ErrorLines(config.errors) + NoteLines(config.notes);
  // Without criteria there are no values to show, and the errors and notes above stand alone.
  if (!config.criteria) return out;
  const ConfigCriteria& c = *config.criteria;
  out += "  LAST_MSG     " + Trim(ValueText(c.last_checked)) + "\n";
  // Left out when the index was not read, which differs from a walk that examines no message.
  if (config.examined) out += ExaminedLines(*config.examined);
  out += "  LEFT_ADDR    " + AddressText(c.left_address, c.left_exact, "to-call") + "\n";
  out += "  RIGHT_ADDR   " + AddressText(c.right_address, c.right_exact, "at-BBS") + "\n";
  if (c.blocks.empty()) out += "  no search block: nothing is held\n";
  for (size_t i = 0; i < c.blocks.size(); ++i) {
    out += "  search " + std::to_string(i + 1) + "\n";
    // Lists are paired with their keys by position, so a block's lists must stay in the order of
    // kListKeys.
    for (size_t l = 0; l < kListCount; ++l) out += EntriesText(kListKeys[l], c.blocks[i].lists[l].entries);
  }
  return out;
}

// "a", "a and b", "a, b and c".
std::string NamesText(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

std::string WordsText(const WordFacts& words) {
  std::string out = "\nBad-word list " + words.path + "\n" + ErrorLines(words.errors);
  // The exits go from the general to the particular: a list no run reaches, then one that was not
  // read, then one that is missing. Who uses the list is told before the last two, as it does not
  // depend on the list's contents.
  if (!words.reached) return out + "  not read by a run: no configuration file of the tail is read\n";
  // One list for every file: a word meant for one holds under the others.
  if (words.used_by.empty()) {
    out += "  used by no configuration file of the tail: only one that has a search block searches texts\n";
  } else {
    out += "  used by " + NamesText(words.used_by) +
           ": its words hold messages under every configuration file that has a search block\n";
  }
  if (!words.read) return out;
  if (words.missing) return out + "  missing: a run creates it empty, and no message is held for its text\n";
  if (words.words.empty()) out += "  no entry: no message is held for its text\n";
  for (size_t i = 0; i < words.words.size(); ++i) {
    const std::string& w = words.words[i];
    // An empty entry keeps its number, so the numbers shown match the positions in the list.
    out += "  " + PadRight(std::to_string(i + 1), 3) + Shown(w) + (w.empty() ? "  empty: matches nothing" : "") + "\n";
  }
  if (!words.never_read.empty()) {
    out += "  never read (only the first 50 entries are):";
    for (const std::string& w : words.never_read) out += " " + Shown(w);
    out += "\n";
  }
  return out;
}

std::string WarningsText(const std::vector<CheckWarning>& warnings) {
  if (warnings.empty()) return "\nNo warnings.\n";
  std::string out = "\nWarnings\n";
  for (const CheckWarning& w : warnings) {
    out += "  " + w.where;
    if (w.quote) {
      // The quote is cut so that the line fits one screen line.
      const size_t used = 4 + w.where.size();
      out += ": " + CutToWidth(Escaped(*w.quote), used < kScreenWidth - 20 ? kScreenWidth - used : 20);
    }
    out += "\n    " + w.text + "\n";
  }
  return out;
}

// Each verdict starts and ends with a line feed. CheckText and CheckJson both rely on this when
// they trim it, so a new wording must keep both.
std::string VerdictText(const CheckFacts& facts) {
  const size_t errors = facts.Errors().size();
  if (errors > 0)
    return "\nA run would meet " + Plural(errors, "error", "errors") + " (the lines marked \"error:\").\n";
  if (!facts.warnings.empty()) {
    return "\nA run would read every file without error, but see the " +
           Plural(facts.warnings.size(), "warning", "warnings") + " above.\n";
  }
  return "\nA run would read every file without error and pass over nothing.\n";
}

// ---------------------------------------------------------------------------
// JSON.

void AddressJson(JsonWriter& json, const char* key, const std::string& address, bool exact) {
  json.Key(key).BeginObject().Key("address").String(address).Key("exact").Bool(exact).EndObject();
}

void ConfigJson(JsonWriter& json, const ConfigFacts& config) {
  // "read" is false both for a file that could not be read and for one refused as a bad
  // configuration; the errors array tells which.
  json.BeginObject().Key("file").String(config.path).Key("read").Bool(config.criteria.has_value());
  if (config.criteria) {
    const ConfigCriteria& c = *config.criteria;
    json.Key("LAST_MSG").Number(c.last_checked);
    json.Key("examines");
    // A null "examines" means the index was not read. With the index read and nothing to examine,
    // it is an object with "messages" 0 and null "first" and "last", and "new_LAST_MSG" still has
    // a number.
    if (config.examined) {
      const Examined& e = *config.examined;
      json.BeginObject().Key("messages").Int(static_cast<int64_t>(e.messages)).Key("first");
      e.messages > 0 ? json.Int(e.first) : json.Null();
      json.Key("last");
      e.messages > 0 ? json.Int(e.last) : json.Null();
      json.EndObject().Key("new_LAST_MSG").Number(e.new_last_checked);
    } else {
      json.Null().Key("new_LAST_MSG").Null();
    }
    AddressJson(json, "LEFT_ADDR", c.left_address, c.left_exact);
    AddressJson(json, "RIGHT_ADDR", c.right_address, c.right_exact);
    json.Key("search_blocks").BeginArray();
    for (const SearchBlock& b : c.blocks) {
      json.BeginObject();
      for (size_t l = 0; l < kListCount; ++l) json.Key(kListKeys[l].key).Strings(b.lists[l].entries);
      json.EndObject();
    }
    json.EndArray();
  }
  json.EndObject();
}

}  // namespace

std::string CheckText(const CheckFacts& facts, bool quiet) {
  // The quiet form keeps errors, warnings and the verdict, and drops the notes and the sections.
  // Each error names its file here because no section heading does so; one without a file gets no
  // prefix.
  if (quiet) {
    std::string out;
    for (const Finding& e : facts.Errors()) out += "error: " + (e.file.empty() ? "" : e.file + ": ") + e.text + "\n";
    // The test keeps out the "No warnings." line, which WarningsText gives for an empty list.
    if (!facts.warnings.empty()) out += WarningsText(facts.warnings);
    out += VerdictText(facts);
    // With no errors the text starts with the blank line of the warnings or the verdict, which is
    // cut. The verdict is never empty, so front() has a character to look at.
    return out.substr(out.front() == '\n' ? 1 : 0);
  }
  std::string out = HostText(facts.host) + ReportText(facts.report);
  // The word list, warnings and verdict still follow when no configuration file is chosen.
  if (facts.configs.empty())
    out += "\nThe command tail chooses no configuration file: a run goes straight to its end.\n";
  for (const ConfigFacts& c : facts.configs) out += ConfigText(c);
  return out + WordsText(facts.words) + WarningsText(facts.warnings) + VerdictText(facts);
}

std::string CheckJson(const CheckFacts& facts) {
  JsonWriter json;
  const std::string verdict = VerdictText(facts);
  // Cuts the line feed at each end of the verdict and keeps its full stop.
  json.BeginObject().Key("status").Int(facts.Status()).Key("verdict").String(verdict.substr(1, verdict.size() - 2));
  json.Key("command_tail").String(facts.tail);
  const HostFacts& host = facts.host;
  json.Key("host_parameters").BeginObject().Key("file").String("PARMS.BB").Key("read").Bool(host.read);
  json.Key("BB_SIGN").String(host.params.operator_call).Key("MSG_FILE").String(host.params.index_path);
  json.Key("MSG_DIR").String(host.params.text_directory).Key(";TARVEX_DIR").String(host.params.program_directory);
  json.Key("index_records");
  host.index_records ? json.Int(static_cast<int64_t>(*host.index_records)) : json.Null();
  json.Key("newest_message");
  // The numbers are held newest first, so the front one is the newest; an empty list gives null,
  // not 0.
  host.newest_messages.empty() ? json.Null() : json.Int(host.newest_messages.front());
  json.EndObject();
  json.Key("report_file").BeginObject().Key("file").String(facts.report.path).Key("exists").Bool(facts.report.exists);
  json.EndObject();
  json.Key("configuration_files").BeginArray();
  for (const ConfigFacts& c : facts.configs) ConfigJson(json, c);
  json.EndArray();
  const WordFacts& words = facts.words;
  // "read" and "missing" are separate, so a reader can tell a list that was not looked at from one
  // that is not there.
  json.Key("bad_word_list").BeginObject().Key("file").String(words.path).Key("read").Bool(words.read);
  json.Key("missing").Bool(words.missing).Key("words").Strings(words.words);
  json.Key("never_read").Strings(words.never_read).Key("used_by").Strings(words.used_by).EndObject();
  json.Key("errors").BeginArray();
  // Errors are gathered in one array, with the file named in each, and are not repeated under the
  // host, report or configuration objects.
  for (const Finding& e : facts.Errors())
    json.BeginObject().Key("file").String(e.file).Key("text").String(e.text).EndObject();
  json.EndArray().Key("notes").BeginArray();
  for (const Finding& n : facts.Notes())
    json.BeginObject().Key("file").String(n.file).Key("text").String(n.text).EndObject();
  json.EndArray().Key("warnings").BeginArray();
  for (const CheckWarning& w : facts.warnings) {
    json.BeginObject().Key("where").String(w.where).Key("line");
    // The quote is passed on uncut here, unlike in the text form; null marks a warning that
    // concerns no single line.
    w.quote ? json.String(*w.quote) : json.Null();
    json.Key("text").String(w.text).EndObject();
  }
  json.EndArray().EndObject();
  return json.Text();
}

}  // namespace tarvex
