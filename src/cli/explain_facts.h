// What one message's explanation found, for each configuration file's
// turn: the tests made in the scan's order with their outcomes, and the
// decision; and the text and the JSON document that show it. Covered by
// explain_test.cc.
#ifndef TARVEX_CLI_EXPLAIN_FACTS_H_
#define TARVEX_CLI_EXPLAIN_FACTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config_keys.h"
#include "config/host_params.h"
#include "index/index_record.h"

namespace tarvex {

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

// The name the JSON document gives it.
const char* VerdictName(Verdict v);

// A value of --test that is not what the index could store: a call or a
// BBS name in lower case, a value longer than its field.
struct Adjustment {
  std::string option;  // "--from"
  std::string given;
  std::string taken;  // as the index would store it
  size_t width = 0;  // of the field
  bool cut = false;
  bool upper_cased = false;
};

// The message as the index holds it (or as --test gives it, with its
// values as the index would store them).
struct Subject {
  bool on_board = false;
  uint64_t record = 0;  // on the board
  uint64_t records = 0;
  IndexRecord fields;
  std::vector<Adjustment> adjustments;  // --test
};

struct EntryTrial {
  size_t block = 0;  // 1-based, for the lists that accept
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
  std::array<ListTrial, kListCount> lists;  // by the rows of kListKeys: those that hold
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
  // The configuration file of this run that held it earlier, when one did.
  std::optional<std::string> held_earlier_by;
  // By the rows of kListKeys, those that accept: the tested entries of the
  // list of every block.
  std::optional<std::array<std::vector<EntryTrial>, kListCount>> accepted;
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
  // For a message on the board that the walk passes over as held already,
  // or does not come to (at or below LAST_MSG, the walk ending before it,
  // record 1, a status byte above 33): the same file's rules on it as if it
  // were new, its status byte even (one less when odd) and above LAST_MSG.
  // A record the walk never examines, whatever LAST_MSG, stays so
  // (kRecordOne, kStatusAbove33). Unset when the trial decided on it as new.
  std::optional<Trial> as_if_new;
};

// True for a message on the board whose status byte says held: odd, and
// 33 or less (a byte above 33 is no hold mark).
bool IsHeld(const Subject& subject);

// The configuration files of the tail that no turn reached (those after a
// bad configuration file) are `unprocessed`; `since` is the LAST_MSG that
// --since gave every file in place of its own.
std::string ExplanationText(const Subject& subject, const HostParams& params, const std::vector<Turn>& turns,
                            const std::vector<std::string>& unprocessed, std::optional<uint16_t> since);
// One JSON document; `mode` is "explain" or "test".
std::string ExplanationJson(const char* mode, const Subject& subject, const HostParams& params,
                            const std::vector<Turn>& turns, const std::vector<std::string>& unprocessed,
                            std::optional<uint16_t> since);

}  // namespace tarvex

#endif  // TARVEX_CLI_EXPLAIN_FACTS_H_
