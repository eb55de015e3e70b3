/*
 * Fills HostParams from key lines: ReadHostParams strips the leading blanks of a line, HostKeyOf
 * finds its table entry, and KeyValue cuts the value stored in the member that entry points to.
 */
#include "config/host_params.h"

#include "rules/text_rules.h"

namespace tarvex {

std::string KeyValue(const std::string& line, size_t width) {
  const std::string upper = UpperCase(line);
  const size_t equals = upper.find('=');
  const size_t from = equals == std::string::npos ? 0 : equals + 1;
  // The cut comes before the trim, so leading blanks use up width: two blanks and ABC at width 3
  // give A.
  return Trim(std::string_view(upper).substr(from, width));
}

const HostKey* HostKeyOf(std::string_view line) {
  for (const HostKey& key : kHostKeys) {
    if (HasKey(line, key.name)) return &key;
  }
  return nullptr;
}

void ReadHostParams(TextReader& reader, HostParams& params) {
  int counted = 0;
  while (!reader.AtEnd() && counted < kCountedHostKeyLines) {
    const std::string line = TrimLeft(reader.ReadLine());
    const HostKey* key = HostKeyOf(line);
    if (key == nullptr) continue;
    params.*key->value = KeyValue(line, kHostValueWidth);
    if (key->counted) ++counted;
  }
}

}  // namespace tarvex
