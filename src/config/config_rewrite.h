// Writing a configuration file anew after its scan: the main file hold.001
// in the full template with its explanations, every other one in the short
// form, both carrying the new last-checked number. Covered by
// config_rewrite_test.cc.
#ifndef TARVEX_CONFIG_CONFIG_REWRITE_H_
#define TARVEX_CONFIG_CONFIG_REWRITE_H_

#include <span>
#include <string>

#include "config/config_format.h"
#include "config/config_keys.h"
#include "files/files.h"

namespace tarvex {

using ListKeyTable = std::span<const ListKey, kListCount>;

// The whole new content, CR LF line ends. `path` is the file's path as it
// was opened (program directory in front), shown on the first line;
// `program_directory` decides the layout. A block's lists are written by
// the rows of `lists`, which the tests of a row's rules alone change.
std::string RenderConfigFile(const std::string& path, const std::string& program_directory,
                             const ConfigCriteria& criteria, float new_last_checked, const std::string& version,
                             ListKeyTable lists = kListKeys);

// The name the sysop's own version of a configuration file is kept under.
std::string BackupPathFor(const std::string& path);

// Whether a rewrite keeps `content`, the file as it stands, as a backup
// first: anything but the rendering of its own criteria at its own
// last-checked number.
bool RewriteKeepsBackup(const std::string& content, const std::string& path, const std::string& program_directory,
                        const ConfigCriteria& criteria, const std::string& version);

// What a rewrite did.
enum class RewriteOutcome {
  kRewritten,
  kRewrittenWithBackup,  // the file as it stood was kept as its backup first
  // The file is no longer what the criteria were loaded from (the sysop
  // saved an edit meanwhile), or is gone: it stands as it is, nothing
  // written, no backup.
  kChangedSinceLoaded,
  kRemovedSinceLoaded,
};

// Replaces the file's content with the rendering, crash-safe, while the
// file still holds `loaded`, the bytes its criteria were read from. When
// RewriteKeepsBackup (lines the loader passes over, other spellings, notes),
// the content is first kept whole under BackupPathFor(path), replacing an
// older backup, with the file's owner, group and mode. A file that may not
// be written fails with 75 before any backup; a backup that cannot be
// written fails the rewrite with its error, the file as it was.
RewriteOutcome RewriteConfigFile(Files& files, const std::string& path, const std::string& program_directory,
                                 const ConfigCriteria& criteria, float new_last_checked, const std::string& version,
                                 const std::string& loaded);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_CONFIG_REWRITE_H_
