// The configuration loader, and the rewrite read back through it: the
// rewritten file must give back the criteria the scan uses (addresses,
// exact marks, the blocks and their entries) with the new LAST_MSG. Input:
// one byte of piece size, one choosing the main file or another, two of new
// last-checked number, then the file.
#include <cstdint>
#include <optional>
#include <string>

#include "config/config_loader.h"
#include "config/config_rewrite.h"
#include "files/text_reader.h"
#include "fuzz/fuzz_support.h"
#include "rules/number_format.h"
#include "rules/run_error.h"
#include "run/run_state.h"

namespace {

using tarvex::ConfigCriteria;
using tarvex::fuzz::Check;

std::optional<ConfigCriteria> Load(const std::string& bytes, size_t piece) {
  tarvex::StringFile file(bytes, piece);
  tarvex::TextReader reader(&file, "TARVEX/hold.001");
  try {
    return tarvex::LoadConfigFile(reader);
  } catch (const tarvex::RunError& e) {
    Check(e.number == tarvex::kInputPastEnd, "loading fails only with 62");
    return std::nullopt;
  }
}

// A stored line with a line feed in it runs into the next line when read
// back (an LF within a line, and a CR right after it, are ordinary bytes):
// such a file does not come back as it was, by the reading rules.
bool HasLineFeed(const ConfigCriteria& c) {
  auto lf = [](const std::string& s) { return s.find('\n') != std::string::npos; };
  if (lf(c.left_address_line) || lf(c.right_address_line)) return true;
  for (const tarvex::SearchBlock& b : c.blocks) {
    for (const tarvex::EntryList& list : b.lists) {
      if (lf(list.line)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 64 * 1024) return 0;  // 50 blocks of long lines fit well within
  const size_t piece = data[0] % 9;
  const std::string path = data[1] % 2 == 0 ? "TARVEX/hold.001" : "TARVEX/hold.002";
  const float last = static_cast<float>(data[2] | data[3] << 8);
  const std::optional<ConfigCriteria> loaded =
      Load(std::string(reinterpret_cast<const char*>(data + 4), size - 4), piece);
  if (!loaded || HasLineFeed(*loaded)) return 0;
  const std::string rewritten = tarvex::RenderConfigFile(path, "TARVEX/", *loaded, last, tarvex::kVersionText);
  const std::optional<ConfigCriteria> back = Load(rewritten, piece);
  Check(back.has_value(), "a rewritten file loads");
  Check(back->last_checked == last, "the new last-checked number comes back");
  Check(back->left_address == loaded->left_address && back->left_exact == loaded->left_exact, "left address");
  Check(back->right_address == loaded->right_address && back->right_exact == loaded->right_exact, "right address");
  const size_t blocks = loaded->blocks.empty() && path == "TARVEX/hold.001" ? 1 : loaded->blocks.size();
  Check(back->blocks.size() == blocks, "the blocks come back");
  for (size_t i = 0; i < loaded->blocks.size(); ++i) {
    for (size_t l = 0; l < tarvex::kListCount; ++l) {
      const std::string what = std::string(tarvex::kListKeys[l].key) + " entries";
      Check(back->blocks[i].lists[l].entries == loaded->blocks[i].lists[l].entries, what.c_str());
    }
  }
  // A second rewrite changes nothing more.
  Check(tarvex::RenderConfigFile(path, "TARVEX/", *back, last, tarvex::kVersionText) == rewritten,
        "the rewrite is stable");
  return 0;
}
