// The configuration check (tarvex --check TAIL): reads PARMS.BB, each
// configuration file the command tail chooses and BADWORD.LST exactly as a
// run reads them, through the run's own loaders, over an in-memory overlay
// of the file system so that nothing is created or changed, asks the file
// system whether the user may write what a run writes, and opens, as a run
// does, the text of each message a run's search reaches. It shows what
// was read (the host parameters; per configuration file its last-checked
// number, the messages a run examines under it, addresses with their exact
// flags and the numbered entries of each search block; the bad-word list),
// the errors a run would meet with the reasons it would give (and, as
// errors too, what leaves a file holding nothing or a run searching no
// text), warnings for what a run reads otherwise than it seems to mean, and
// notes; as text, only the errors and warnings (-q), or one JSON document
// (--json). Covered by check_mode_test.cc and, held to what a run does,
// check_against_run_test.cc.
#ifndef TARVEX_CLI_CHECK_MODE_H_
#define TARVEX_CLI_CHECK_MODE_H_

#include <string>

#include "cli/options.h"
#include "platform/platform.h"

namespace tarvex {

// 0 when a run would read every file and pass over nothing that looks meant
// (notes aside), 1 when there are warnings only, 2 when a run would meet a
// run-time error or the bad-configuration exit, or a file would hold
// nothing it is evidently meant to hold.
int RunCheck(Platform& platform, const std::string& command_tail, const Options& options);

// The check gathers its facts in parts, each by what it reads, over one
// shared CheckContext (check_context.h), and RunCheck calls them in this
// order, which the later parts depend on:
//  1. GatherHost (check_host.cc): PARMS.BB, HOLD.OUT and the index. Every
//     later part finds its files through the host parameters read here
//     (and, when PARMS.BB could not be read, leaves out what follows from
//     that alone), and the configuration files' part reads the messages a
//     walk examines.
//  2. GatherConfigFiles (check_config_file.cc): the command tail and each
//     configuration file in list order (loading, line review, the messages
//     examined under it, the texts its search reaches, through
//     CheckTextsReached in check_host.cc, and the rewrite probe). The order
//     of the list matters too: a text a run creates under one file is on
//     the overlay for the next.
//  3. FindingsAcrossFiles, then GatherWordList (check_word_list.cc): whether
//     MSG_DIR holds the texts of the newest messages (part 1), which is an
//     error only when a configuration file gathered in part 2 has its run
//     search them; then BADWORD.LST, in the program directory of part 1,
//     which a run reads only for a file of part 2 that loaded, and whose
//     words hold under each of those with a search block.
// The warnings stand in the order the parts make them, which is why the
// finding across files comes before the word list.
struct CheckContext;
struct ConfigFacts;
void GatherHost(CheckContext& check);
void GatherConfigFiles(CheckContext& check, const std::string& command_tail);
// The texts a run's search reaches under `config` (loaded), opened as a run
// opens them; the first that a run cannot open is an error of `config`.
void CheckTextsReached(CheckContext& check, ConfigFacts& config);
void FindingsAcrossFiles(CheckContext& check);
void GatherWordList(CheckContext& check);

}  // namespace tarvex

#endif  // TARVEX_CLI_CHECK_MODE_H_
