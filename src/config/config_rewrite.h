// Writing a configuration file anew after its scan: the main file hold.001
// in the full template with its explanations, every other one in the short
// form, both carrying the new last-checked number. Covered by
// config_rewrite_test.cc.
#ifndef TARVEX_CONFIG_CONFIG_REWRITE_H_
#define TARVEX_CONFIG_CONFIG_REWRITE_H_

#include <string>

#include "config/config_format.h"
#include "files/files.h"

namespace tarvex {

// The whole new content, CR LF line ends. `path` is the file's path as it
// was opened (program directory in front), shown on the first line;
// `program_directory` decides the layout.
std::string RenderConfigFile(const std::string& path, const std::string& program_directory,
                             const ConfigCriteria& criteria, float new_last_checked, const std::string& version);

// Replaces the file's content with the rendering, crash-safe.
void RewriteConfigFile(Files& files, const std::string& path, const std::string& program_directory,
                       const ConfigCriteria& criteria, float new_last_checked, const std::string& version);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_CONFIG_REWRITE_H_
