// What the parts of the configuration check share (check_mode.h gives the
// parts and their order): the file systems they read through, the facts
// gathered so far, and the looks at a file that more than one part takes.
// Covered by check_mode_test.cc and check_against_run_test.cc.
#ifndef TARVEX_CLI_CHECK_CONTEXT_H_
#define TARVEX_CLI_CHECK_CONTEXT_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_facts.h"
#include "files/files.h"
#include "index/index_file.h"
#include "index/index_record.h"
#include "platform/overlay_file_system.h"
#include "platform/platform.h"
#include "rules/run_error.h"
#include "scan/message_decision.h"

namespace tarvex {

// The host's files are only read, through the overlay, and probed for
// writing, through the file system below.
struct CheckContext {
  explicit CheckContext(FileSystem& fs) : below(fs), overlay(fs), files(overlay) {}
  CheckContext(const CheckContext&) = delete;
  CheckContext& operator=(const CheckContext&) = delete;

  void Warn(const std::string& where, std::optional<std::string> quote, const std::string& text);

  // Whether the file a run finds for the `formed` path is there.
  bool Exists(const std::string& formed, FileInfo* info = nullptr);

  // Empty when the user may write `actual`, else the system's reason.
  std::string WriteRefusal(const std::string& actual);

  // The file's first bytes, as many as are looked at for line ends; none
  // when it cannot be read (its reading is the part's to show).
  std::string FileStart(const std::string& path);

  // The first line that ends in a line feed alone, when one does.
  std::optional<std::string> BareLineFeedLine(const std::string& path);

  // Whether most of the file's lines end in a line feed alone, as a file
  // from a system that ends lines so does. A few such line ends in a file
  // of CR LF lines are stray ones, each reported at its line.
  bool EndsLinesWithLineFeeds(const std::string& path);

  // Warns of a file of bare line feeds, with the fix; true when it did.
  bool LineFeedWarning(const std::string& path);

  // Each record of the index a walk examines, in its order (newest first),
  // until `visit` returns false. Raises what reading the index raises.
  template <typename Visit>
  void WalkExaminable(IndexFile& index, Visit&& visit) {
    constexpr uint64_t kBlock = 256;
    std::vector<char> block;
    IndexRecord record;
    RecordImage image;
    for (uint64_t top = *facts.host.index_records; top > 1;) {
      const uint64_t first = top > kBlock ? top - kBlock + 1 : 2;
      const size_t count = static_cast<size_t>(top - first + 1);
      block.resize(count * kRecordSize);
      index.ReadRecords(first, count, block.data());
      for (uint64_t r = top; r >= first; --r) {
        std::copy_n(block.data() + (r - first) * kRecordSize, kRecordSize, image.data());
        DecodeRecordInto(image, &record);
        if (IsExaminedStatus(record.status) && !visit(record)) return;
      }
      top = first - 1;
    }
  }

  FileSystem& below;
  OverlayFileSystem overlay;
  Files files;  // on the overlay
  std::string directory;  // as -C gave it; empty when the check runs where it was started
  CheckFacts facts;
  std::vector<uint16_t> examinable;  // the message numbers a walk examines, newest first
};

// What the run's error handler would write for `e`, in quotes, or the
// error's number and standard message for the generic line, whose message
// number a check cannot know. `config_entry`: the configuration file being
// opened, when `e` is met opening it.
std::string Reason(const RunError& e, const std::string* config_entry = nullptr);

// The fix for a file of bare line feeds, with the package that brings the
// tool, which a bare system lacks.
std::string CrLfFix(const std::string& path);

bool EndsWithSeparator(const std::string& dir);

}  // namespace tarvex

#endif  // TARVEX_CLI_CHECK_CONTEXT_H_
