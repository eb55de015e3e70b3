#include "config/config_loader.h"

#include "config/host_params.h"
#include "rules/number_format.h"
#include "rules/text_rules.h"

namespace tarvex {
namespace {

void SetList(const std::string& line, std::vector<std::string>* entries, std::string* stored) {
  *stored = UpperCase(line);
  *entries = CutEntries(ListValue(line));
}

// Returns true when the line is a header key line (and applies it).
bool ApplyHeaderLine(const std::string& line, ConfigCriteria& c) {
  if (HasKey(line, "LAST_MSG")) {
    c.last_checked = TextToNumber(KeyValue(line, kHeaderValueWidth));
  } else if (HasKey(line, "LEFT_ADDR")) {
    c.left_address_line = UpperCase(line);
    ApplyExactMark(KeyValue(line, kHeaderValueWidth), &c.left_address, &c.left_exact);
  } else if (HasKey(line, "RIGHT_ADDR")) {
    c.right_address_line = UpperCase(line);
    ApplyExactMark(KeyValue(line, kHeaderValueWidth), &c.right_address, &c.right_exact);
  } else {
    return false;
  }
  return true;
}

LineUse ApplyBlockLine(const std::string& line, ConfigCriteria& c) {
  // "END_SEARCH" does not begin with "SEARCH", so the two never clash.
  if (HasKey(line, "SEARCH")) {
    if (c.blocks.size() == kMaxSearchBlocks) return LineUse::kEndOfReading;
    c.blocks.emplace_back();
    return LineUse::kSearch;
  }
  if (HasKey(line, "END_SEARCH")) return LineUse::kEndOfReading;
  if (c.blocks.empty()) return LineUse::kPassedOver;
  SearchBlock& block = c.blocks.back();
  if (HasKey(line, "LOOK_ONE")) {
    SetList(line, &block.look_one, &block.look_one_line);
  } else if (HasKey(line, "LOOK_TWO")) {
    SetList(line, &block.look_two, &block.look_two_line);
  } else if (HasKey(line, "ACCEPT_CALL")) {
    SetList(line, &block.accept_call, &block.accept_call_line);
  } else {
    return HasKey(line, "LAST_EXT") ? LineUse::kIgnoredKey : LineUse::kPassedOver;
  }
  return LineUse::kListKey;
}

}  // namespace

std::optional<ConfigCriteria> LoadConfigFile(TextReader& reader, LoadObserver* observer) {
  ConfigCriteria criteria;
  int header_count = 0;
  while (header_count < 3) {
    const std::string raw = reader.ReadLine();
    const bool key = ApplyHeaderLine(TrimLeft(raw), criteria);
    if (key) ++header_count;
    if (observer != nullptr) observer->OnLine(raw, true, key ? LineUse::kHeaderKey : LineUse::kPassedOver);
    if (reader.AtEnd()) return std::nullopt;
  }
  while (true) {
    const std::string raw = reader.ReadLine();
    const LineUse use = ApplyBlockLine(TrimLeft(raw), criteria);
    if (observer != nullptr) observer->OnLine(raw, false, use);
    if (use == LineUse::kEndOfReading) return criteria;
    if (reader.AtEnd()) return std::nullopt;
  }
}

}  // namespace tarvex
