// One message explained (tarvex --explain N TAIL, tarvex --test TAIL --title T
// ...): for each configuration file of the tail, every test the scan makes on
// the message, in the scan's order, with its outcome, and the decision; for
// a message the walk passes over as held already or does not come to, what
// the file's rules decide on it as if it were new. The run itself goes on
// underneath, over an in-memory overlay of the file system as in a dry run,
// so that nothing on disk changes (not even a message text created empty)
// while each configuration file sees what the earlier ones held; the
// message's tests are those of the scan's own decision
// (scan/message_decision.h), made when the turn has loaded its criteria.
// Text, or one JSON document (keys in tarvex(1)). Covered by
// explain_test.cc.
#ifndef TARVEX_CLI_EXPLAIN_H_
#define TARVEX_CLI_EXPLAIN_H_

#include <cstdint>
#include <optional>
#include <string>

#include "config/run_settings.h"
#include "platform/platform.h"

namespace tarvex {

struct ExplainRequest {
  std::string command_tail;  // chooses the configuration files, as for a run
  bool json = false;
  // --explain: the message number looked up in the index.
  uint16_t message_number = 0;
  // --test: a message that is not on the BBS; the text is searched as a
  // message text is (every byte but the last).
  std::string title;
  std::string from;
  std::string to;
  std::string at;
  std::optional<std::string> text_file;
};

// The run underneath takes `settings` as a run would. Exit status: 0 when
// explained, 1 when the index holds no message of that number.
int ExplainMessage(Platform& platform, const ExplainRequest& request, const RunSettings& settings);

// Likewise; exit status: 0 when explained, 2 when the text file cannot be
// read.
int TestMessage(Platform& platform, const ExplainRequest& request, const RunSettings& settings);

}  // namespace tarvex

#endif  // TARVEX_CLI_EXPLAIN_H_
