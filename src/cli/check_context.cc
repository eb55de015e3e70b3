// The looks at a file that the parts of the configuration check share.
#include "cli/check_context.h"

#include <cstring>
#include <utility>

#include "run/error_message.h"

namespace tarvex {
namespace {

constexpr size_t kLineFeedProbe = 1024 * 1024;  // bytes of a file looked at for bare line feeds
// Caps the quote taken from a line: under bare line feeds the text up to the next CR may be the
// rest of the file.
constexpr size_t kLongestQuote = 200;

}  // namespace

void CheckContext::Warn(const std::string& where, std::optional<std::string> quote, const std::string& text) {
  facts.warnings.push_back({where, std::move(quote), text});
}

bool CheckContext::Exists(const std::string& formed, FileInfo* info) {
  FileInfo local;
  return below.Stat(files.FoundPath(formed), info != nullptr ? info : &local) == 0;
}

// An empty path is probed as ".", so a name without a directory part tests the current directory.
// The probe goes to the file system below, since the overlay would not show what the host refuses.
std::string CheckContext::WriteRefusal(const std::string& actual) {
  const int err = below.CheckWritable(actual.empty() ? "." : actual);
  return err == 0 ? "" : std::strerror(err);
}

std::string CheckContext::FileStart(const std::string& path) {
  std::string bytes(kLineFeedProbe, '\0');
  size_t n = 0;
  // The count stays 0 when opening or reading raises, so the resize below leaves an empty string.
  // CloseAll runs on both paths and closes every channel, so a caller must have no file of its own
  // open in `files`.
  try {
    files.OpenForReading(kMainChannel, path);
    n = files.ReadAt(kMainChannel, 0, bytes.data(), bytes.size());
  } catch (const RunError&) {
    // Its reading is reported where it is read.
  }
  files.CloseAll();
  bytes.resize(n);
  return bytes;
}

// The line starts after the last CR before the line feed, less the LF that completes that CR. In
// "a\r\nb\nc" the LF at 4 is bare, the last CR is at 1, and start moves from 2 to 3. The quote
// then runs on past the line feed: "b\nc".
std::optional<std::string> CheckContext::BareLineFeedLine(const std::string& path) {
  const std::string bytes = FileStart(path);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' || (i > 0 && bytes[i - 1] == '\r')) continue;
    const size_t cr = bytes.rfind('\r', i);
    size_t start = cr == std::string::npos ? 0 : cr + 1;
    // The bound matters for a file whose first byte is a line feed: start and i are both 0, and
    // that byte must stay in the quote.
    if (start < i && bytes[start] == '\n') ++start;  // the line end of the line before
    return bytes.substr(start, kLongestQuote);
  }
  return std::nullopt;
}

bool CheckContext::EndsLinesWithLineFeeds(const std::string& path) {
  const std::string bytes = FileStart(path);
  size_t alone = 0;
  size_t after_cr = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') ++(i > 0 && bytes[i - 1] == '\r' ? after_cr : alone);
  }
  // A tie counts as a CR LF file: 3 bare against 2 after a CR gives true, 2 against 2 false.
  return alone > after_cr;
}

// Once per file, with the fix.
bool CheckContext::LineFeedWarning(const std::string& path) {
  if (!EndsLinesWithLineFeeds(path)) return false;
  // This reads the file a second time, so it may find nothing if the file has changed or can no
  // longer be read; then no warning is given.
  const std::optional<std::string> line = BareLineFeedLine(path);
  if (!line) return false;
  const std::string found = files.FoundPath(path);
  Warn(path, line,
       "its lines end with a line feed alone, which does not end a line: a run reads them as one line. " +
           CrLfFix(found));
  return true;
}

std::string Reason(const RunError& e, const std::string* config_entry) {
  const HandlerMessage message =
      HandlerMessageFor(e, config_entry != nullptr, config_entry != nullptr ? *config_entry : "", "");
  // The generic line carries a message number, so it is replaced by the error's number and text;
  // other messages are quoted by their first line only.
  if (message.generic) return NumberedMessage(e.number);
  return "\"" + message.lines.front() + "\"";
}

std::string CrLfFix(const std::string& path) {
  return "Fix: give it CR LF line ends (unix2dos " + path + ", from the dos2unix package)";
}

bool EndsWithSeparator(const std::string& dir) { return !dir.empty() && (dir.back() == '/' || dir.back() == '\\'); }

}  // namespace tarvex
