#include "config/config_rewrite.h"

#include <optional>
#include <string_view>
#include <vector>

#include "config/config_keys.h"
#include "rules/number_format.h"
#include "rules/run_error.h"
#include "rules/text_rules.h"

namespace tarvex {
namespace {

// A header key that was absent at loading comes back as its key with an
// empty value, which means what the absent key meant; an empty line there
// would make the next reading a bad configuration file.
std::string AddressLine(const std::string& stored, const char* empty_form) {
  return stored.empty() ? std::string(empty_form) : LowerCase(stored);
}

// Whether the rewrite writes the block's list at all: a list it has, or one
// whose row asks for its empty line when it is absent.
bool IsWritten(const SearchBlock& block, ListKeyTable lists, size_t l) {
  return !block.lists[l].line.empty() || lists[l].absent == WhenAbsent::kWrittenEmpty;
}

// The block's lists, one line each, in the order of the table.
void ListLines(const SearchBlock& block, ListKeyTable lists, std::vector<std::string>& out) {
  for (size_t l = 0; l < kListCount; ++l) {
    if (IsWritten(block, lists, l)) out.push_back(LowerCase(block.lists[l].line));
  }
}

// The first block of the full template: each list under its comment, and an
// empty line after it.
void ExplainedListLines(const SearchBlock& block, ListKeyTable lists, std::vector<std::string>& out) {
  for (size_t l = 0; l < kListCount; ++l) {
    if (!IsWritten(block, lists, l)) continue;
    std::string_view comment = lists[l].comment;
    for (size_t end = comment.find('\n'); end != std::string_view::npos; end = comment.find('\n')) {
      out.emplace_back(comment.substr(0, end));
      comment.remove_prefix(end + 1);
    }
    out.emplace_back(comment);
    out.push_back(LowerCase(block.lists[l].line));
    out.emplace_back();
  }
}

void FullTemplate(const std::string& path, const ConfigCriteria& c, const std::string& last_msg_line,
                  ListKeyTable lists, std::vector<std::string>& out) {
  static const SearchBlock kNoBlock;
  out.push_back("; Tarvex configuration " + path);
  out.emplace_back();
  out.emplace_back("; Last message checked by this file, reset to wherever you want to start");
  out.push_back(LowerCase(last_msg_line));
  out.emplace_back();
  out.emplace_back("; Left side of @ address, blank will accept all use trailing % for exact match");
  out.push_back(AddressLine(c.left_address_line, "left_addr ="));
  out.emplace_back();
  out.emplace_back("; Right side of @ address, blank will accept all use trailing % for exact match");
  out.push_back(AddressLine(c.right_address_line, "right_addr ="));
  out.emplace_back();
  out.emplace_back("search");
  ExplainedListLines(c.blocks.empty() ? kNoBlock : c.blocks.front(), lists, out);
  for (size_t i = 1; i < c.blocks.size(); ++i) {
    out.emplace_back();
    out.emplace_back("search");
    ListLines(c.blocks[i], lists, out);
    out.emplace_back();
  }
}

void ShortForm(const std::string& path, const ConfigCriteria& c, const std::string& last_msg_line, ListKeyTable lists,
               std::vector<std::string>& out) {
  out.push_back("; Tarvex configuration " + path + " use hold.001 for setup instructions");
  out.push_back(LowerCase(last_msg_line));
  out.push_back(AddressLine(c.left_address_line, "left_addr ="));
  out.push_back(AddressLine(c.right_address_line, "right_addr ="));
  for (const SearchBlock& block : c.blocks) {
    out.emplace_back();
    out.emplace_back("search");
    ListLines(block, lists, out);
  }
}

}  // namespace

std::string RenderConfigFile(const std::string& path, const std::string& program_directory,
                             const ConfigCriteria& criteria, float new_last_checked, const std::string& version,
                             ListKeyTable lists) {
  const std::string last_msg_line = "LAST_MSG = " + ValueText(new_last_checked);
  std::vector<std::string> lines;
  if (UpperCase(path) == program_directory + "HOLD.001") {
    FullTemplate(path, criteria, last_msg_line, lists, lines);
  } else {
    ShortForm(path, criteria, last_msg_line, lists, lines);
  }
  lines.emplace_back();
  lines.emplace_back("end_search");
  lines.emplace_back();
  lines.push_back("; Tarvex " + version);
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return content;
}

std::string BackupPathFor(const std::string& path) { return path + ".bak"; }

bool RewriteKeepsBackup(const std::string& content, const std::string& path, const std::string& program_directory,
                        const ConfigCriteria& criteria, const std::string& version) {
  // A file already in the rewrite's own form holds nothing the rewrite could
  // lose, so steady runs write no backup.
  return content != RenderConfigFile(path, program_directory, criteria, criteria.last_checked, version);
}

namespace {

// The file's bytes as they stand, or nothing when it is missing. Opened for
// writing too, so that a file that may not be written fails here, before
// anything is written.
std::optional<std::string> CurrentContent(Files& files, const std::string& path) {
  if (!files.OpenForUpdateIfPresent(kMainChannel, path)) return std::nullopt;
  std::string bytes = files.ReadWhole(kMainChannel);
  files.Close(kMainChannel);
  return bytes;
}

}  // namespace

RewriteOutcome RewriteConfigFile(Files& files, const std::string& path, const std::string& program_directory,
                                 const ConfigCriteria& criteria, float new_last_checked, const std::string& version,
                                 const std::string& loaded) {
  files.CloseAll();
  const std::optional<std::string> current = CurrentContent(files, path);
  // An edit saved while the run was at work stands: the rendering of the
  // criteria loaded would put back the rules the sysop has just changed
  // (and keep the new ones only as the backup), and the LAST_MSG it leaves
  // makes the next run examine these messages again under the new rules.
  // A file removed meanwhile is not made again. (An edit saved between
  // this look and the rename below is still lost: no rename can depend on
  // what the name holds.)
  if (!current) return RewriteOutcome::kRemovedSinceLoaded;
  if (*current != loaded) return RewriteOutcome::kChangedSinceLoaded;
  // The backup is the sysop's file whole, with its owner and mode: a
  // private file's copy is private too.
  const bool backup = RewriteKeepsBackup(*current, path, program_directory, criteria, version);
  if (backup) files.ReplaceWhole(BackupPathFor(path), *current, path);
  files.ReplaceWhole(path, RenderConfigFile(path, program_directory, criteria, new_last_checked, version));
  files.CloseAll();
  return backup ? RewriteOutcome::kRewrittenWithBackup : RewriteOutcome::kRewritten;
}

}  // namespace tarvex
