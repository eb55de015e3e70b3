/*
 * Reads a configuration file in two loops over one reader: the first runs until three header key
 * lines are counted, the second until END_SEARCH or one SEARCH line too many. Lines lose their
 * leading blanks and go to ApplyHeaderLine or ApplyBlockLine, which fill one ConfigCriteria, while
 * the observer gets them untrimmed. A BadConfiguration is kept up to date alongside and copied to
 * the caller only when the file ends too early.
 */
#include "config/config_loader.h"

#include "config/config_keys.h"
#include "config/host_params.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"

namespace tarvex {
namespace {

// Returns true when the line is a header key line (and applies it).
bool ApplyHeaderLine(const std::string& line, ConfigCriteria& c) {
  if (HasKey(line, kLastMsgKey)) {
    c.last_checked = TextToNumber(KeyValue(line, kHeaderValueWidth));
  } else if (HasKey(line, kLeftAddrKey)) {
    c.left_address_line = UpperCase(line);
    ApplyExactMark(KeyValue(line, kHeaderValueWidth), &c.left_address, &c.left_exact);
  } else if (HasKey(line, kRightAddrKey)) {
    c.right_address_line = UpperCase(line);
    ApplyExactMark(KeyValue(line, kHeaderValueWidth), &c.right_address, &c.right_exact);
  } else {
    return false;
  }
  return true;
}

LineUse ApplyBlockLine(const std::string& line, ConfigCriteria& c) {
  if (HasKey(line, kSearchKey)) {
    // The 51st SEARCH ends the reading as END_SEARCH does, so a file with too many blocks still
    // loads, with its first 50.
    if (c.blocks.size() == kMaxSearchBlocks) return LineUse::kEndOfReading;
    c.blocks.emplace_back();
    return LineUse::kSearch;
  }
  if (HasKey(line, kEndSearchKey)) return LineUse::kEndOfReading;
  // A list line before the first SEARCH has no block to go to, and blocks.back() below needs one.
  if (c.blocks.empty()) return LineUse::kPassedOver;
  for (size_t l = 0; l < kListCount; ++l) {
    if (!HasKey(line, kListKeys[l].key)) continue;
    EntryList& list = c.blocks.back().lists[l];
    // Assigned, not appended: a later line of the same list in the block replaces both text and
    // entries.
    list.line = UpperCase(line);
    list.entries = CutEntries(ListValue(line));
    return LineUse::kListKey;
  }
  return HasKey(line, kLastExtKey) ? LineUse::kIgnoredKey : LineUse::kPassedOver;
}

}  // namespace

std::string BadConfiguration::Reason(bool with_line_feed_note) const {
  std::string reason;
  if (!ended_in_header) {
    reason = "no END_SEARCH line follows the header before the file ends";
  } else if (header_key_lines == kHeaderKeyLines) {
    // Reached when the third header key line is also the last line: the count is already 3, but
    // ended_in_header is still true.
    reason = "it ends with its third header key line, and END_SEARCH must follow the header";
  } else {
    reason = "it ends after " + Plural(static_cast<size_t>(header_key_lines), "header key line", "header key lines") +
             " of the three (LAST_MSG, LEFT_ADDR and RIGHT_ADDR)";
  }
  if (with_line_feed_note && bare_line_feeds) reason += " (its line feeds without carriage returns do not end lines)";
  return reason;
}

std::optional<ConfigCriteria> LoadConfigFile(TextReader& reader, LoadObserver* observer, BadConfiguration* bad) {
  ConfigCriteria criteria;
  BadConfiguration ending;
  auto bad_file = [&]() -> std::optional<ConfigCriteria> {
    if (bad != nullptr) *bad = ending;
    return std::nullopt;
  };
  auto note = [&](const std::string& raw) {
    if (bad != nullptr && raw.find('\n') != std::string::npos) ending.bare_line_feeds = true;
  };
  while (ending.header_key_lines < kHeaderKeyLines) {
    const std::string raw = reader.ReadLine();
    note(raw);
    const bool key = ApplyHeaderLine(TrimLeft(raw), criteria);
    // Counts lines, not different keys, so a repeated LAST_MSG counts twice.
    if (key) ++ending.header_key_lines;
    if (observer != nullptr) observer->OnLine(raw, true, key ? LineUse::kHeaderKey : LineUse::kPassedOver);
    if (reader.AtEnd()) return bad_file();
  }
  ending.ended_in_header = false;
  while (true) {
    const std::string raw = reader.ReadLine();
    note(raw);
    const LineUse use = ApplyBlockLine(TrimLeft(raw), criteria);
    if (observer != nullptr) observer->OnLine(raw, false, use);
    // Must come before the end-of-file test, or a file whose END_SEARCH has no line end would be
    // bad.
    if (use == LineUse::kEndOfReading) return criteria;
    if (reader.AtEnd()) return bad_file();
  }
}

std::vector<std::string> LinesAfterTheReading(TextReader& reader) {
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  return lines;
}

}  // namespace tarvex
