#include "config/host_params.h"

#include "rules/text_rules.h"

namespace tarvex {

std::string KeyValue(const std::string& line, size_t width) {
  const std::string upper = UpperCase(line);
  const size_t equals = upper.find('=');
  const size_t from = equals == std::string::npos ? 0 : equals + 1;
  return Trim(std::string_view(upper).substr(from, width));
}

void ReadHostParams(TextReader& reader, HostParams& params) {
  constexpr size_t kWidth = 60;
  int counted = 0;
  while (!reader.AtEnd() && counted < 3) {
    const std::string line = TrimLeft(reader.ReadLine());
    if (HasKey(line, ";TARVEX_DIR")) {
      params.program_directory = KeyValue(line, kWidth);
    } else if (HasKey(line, "BB_SIGN")) {
      params.operator_call = KeyValue(line, kWidth);
      ++counted;
    } else if (HasKey(line, "MSG_FILE")) {
      params.index_path = KeyValue(line, kWidth);
      ++counted;
    } else if (HasKey(line, "MSG_DIR")) {
      params.text_directory = KeyValue(line, kWidth);
      ++counted;
    }
  }
}

}  // namespace tarvex
