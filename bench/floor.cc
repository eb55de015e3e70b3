// The least work that one configuration file's job takes on a tree written
// by tarvex_bench_generate, as a yardstick for the program:
//
//   tarvex_bench_floor --tree DIR [--config N] [--list FILE]
//
// It reads the configuration file's last_msg, address tests and accepted
// calls and the word list; walks the message index once from the newest
// record back to the first message not newer than last_msg, reading the
// records in large blocks; and opens, reads and closes the text of every
// message that passes the status, accepted-call and address tests, searching
// all its bytes but the last with the program's own word searcher, in pieces
// of 64 KiB whatever its length (texts over 32,767 bytes are searched too). A
// text that is missing or of 0 or 1 byte cannot be searched; reading to the
// end tells that without asking the length.
// The accepted-call test is one more automaton, run over the sender.
// It writes nothing: no hold marks, no report, no rewritten configuration;
// file names are used in the case the tree has them, with no resolution.
//
// --list FILE writes the names of the searched texts (relative to the text
// directory), for running other searchers over the same files; a listing run
// is not a measurement.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "match/text_search.h"

namespace {

constexpr size_t kRecordSize = 272;
constexpr size_t kBlockRecords = 240;  // 65,280 bytes a read
constexpr size_t kTestedEntries = 5;
constexpr size_t kMostWords = 50;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "tarvex_bench_floor: %s\n", what.c_str());
  std::exit(1);
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string UpperCase(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

std::string ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die(path + ": " + std::strerror(errno));
  std::string s;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Die(path + ": " + std::strerror(errno));
    if (n == 0) break;
    s.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return s;
}

// Lines end at CR (an LF right after it belongs to the line end); a Ctrl-Z
// ends the file.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  const size_t z = text.find('\x1a');
  if (z != std::string_view::npos) text = text.substr(0, z);
  size_t at = 0;
  while (at < text.size()) {
    const size_t cr = text.find('\r', at);
    if (cr == std::string_view::npos) {
      lines.emplace_back(text.substr(at));
      break;
    }
    lines.emplace_back(text.substr(at, cr - at));
    at = cr + 1;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

bool HasKey(const std::string& upper_line, std::string_view key) { return upper_line.compare(0, key.size(), key) == 0; }

std::string ValueOf(const std::string& upper_line) {
  const size_t eq = upper_line.find('=');
  return eq == std::string::npos ? upper_line : upper_line.substr(eq + 1);
}

// Quoted entries: the pieces between successive double quotes, blank ones
// dropped, at most ten pieces looked at.
std::vector<std::string> Entries(const std::string& value) {
  std::vector<size_t> quotes;
  for (size_t i = 0; i < value.size() && quotes.size() < 11; ++i) {
    if (value[i] == '"') quotes.push_back(i);
  }
  std::vector<std::string> entries;
  for (size_t q = 1; q < quotes.size(); ++q) {
    std::string piece = value.substr(quotes[q - 1] + 1, quotes[q] - quotes[q - 1] - 1);
    if (piece.find_first_not_of(' ') != std::string::npos) entries.push_back(std::move(piece));
  }
  return entries;
}

struct Criteria {
  double last_checked = 0;
  std::string left, right;
  bool left_exact = false, right_exact = false;
  std::vector<std::string> accepted;  // entries 1 to 5 of every block's list
};

void Address(const std::string& upper_line, std::string* address, bool* exact) {
  std::string v = Trim(ValueOf(upper_line).substr(0, 40));
  *exact = !v.empty() && v.back() == '%';
  if (*exact) v.pop_back();
  *address = v;
}

Criteria LoadCriteria(const std::string& path) {
  Criteria c;
  int header = 0;
  bool in_block = false;
  for (const std::string& raw : Lines(ReadWhole(path))) {
    const std::string line = UpperCase(raw.substr(std::min(raw.find_first_not_of(' '), raw.size())));
    if (header < 3) {
      if (HasKey(line, "LAST_MSG")) {
        c.last_checked = std::strtod(Trim(ValueOf(line).substr(0, 40)).c_str(), nullptr);
      } else if (HasKey(line, "LEFT_ADDR")) {
        Address(line, &c.left, &c.left_exact);
      } else if (HasKey(line, "RIGHT_ADDR")) {
        Address(line, &c.right, &c.right_exact);
      } else {
        continue;
      }
      ++header;
      continue;
    }
    if (HasKey(line, "END_SEARCH")) break;
    if (HasKey(line, "SEARCH")) {
      in_block = true;
    } else if (in_block && HasKey(line, "ACCEPT_CALL")) {
      std::vector<std::string> e = Entries(Trim(ValueOf(line)));
      if (e.size() > kTestedEntries) e.resize(kTestedEntries);
      c.accepted.insert(c.accepted.end(), e.begin(), e.end());
    }
  }
  if (header < 3) Die(path + ": not a configuration file");
  return c;
}

// Entries separated by commas or line ends; a quoted entry runs to the next
// quote; a "%" is removed from its end, then one from its start.
std::vector<std::string> LoadWords(const std::string& path) {
  std::string text = ReadWhole(path);
  if (const size_t z = text.find('\x1a'); z != std::string::npos) text.resize(z);
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size() && words.size() < kMostWords) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::string w;
    if (at < text.size() && text[at] == '"') {
      const size_t end = text.find('"', at + 1);
      w = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      at = end == std::string::npos ? text.size() : end + 1;
      while (at < text.size() && text[at] != ',' && text[at] != '\r') ++at;
    } else {
      const size_t end = text.find_first_of(",\r", at);
      w = Trim(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? text.size() : end;
    }
    if (at < text.size() && text[at] == ',') {
      ++at;
    } else if (at < text.size() && text[at] == '\r') {
      ++at;
      if (at < text.size() && text[at] == '\n') ++at;
    }
    if (!w.empty() && w.back() == '%') w.pop_back();
    if (!w.empty() && w.front() == '%') w.erase(0, 1);
    words.push_back(std::move(w));
  }
  return words;
}

bool AddressAccepts(std::string_view value, const std::string& address, bool exact) {
  if (address.empty()) return true;
  if (exact) return value == address;
  return value.find(address) != std::string_view::npos;
}

std::string_view Field(const char* rec, size_t len_at, size_t width) {
  const size_t n = std::min<size_t>(static_cast<uint8_t>(rec[len_at]), width);
  return std::string_view(rec + len_at + 1, n);
}

// KEY='value' lines as tarvex_bench_generate writes them.
std::string EnvValue(const std::string& env, const std::string& key) {
  const std::string start = key + "='";
  size_t at = 0;
  while (at < env.size()) {
    const size_t end = env.find('\n', at);
    const std::string_view line(env.data() + at, (end == std::string::npos ? env.size() : end) - at);
    if (line.substr(0, start.size()) == start && line.size() > start.size()) {
      return std::string(line.substr(start.size(), line.size() - start.size() - 1));
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  Die("bench.env has no " + key);
}

struct Counts {
  uint64_t examined = 0, searched = 0, bytes = 0, found = 0, unsearchable = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string tree, list_path;
  unsigned config = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if ((a == "--tree" || a == "--config" || a == "--list") && i + 1 < argc) {
      const char* v = argv[++i];
      if (a == "--tree") tree = v;
      if (a == "--list") list_path = v;
      if (a == "--config") config = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    } else {
      Die("usage: tarvex_bench_floor --tree DIR [--config N] [--list FILE]");
    }
  }
  if (tree.empty()) Die("--tree is required");
  const std::string env = ReadWhole(tree + "/bench.env");
  const std::string mail_dir = EnvValue(env, "MAIL_DIR");
  const std::string text_name = EnvValue(env, "TEXT_NAME");
  char config_name[32];
  std::snprintf(config_name, sizeof config_name, "hold.%03u", config % 1000);

  const Criteria criteria = LoadCriteria(EnvValue(env, "PROG_DIR") + config_name);
  const std::vector<std::string> words = LoadWords(EnvValue(env, "BADWORDS"));
  tarvex::WordSearcher searcher(words);
  // The accepted calls are upper case, so a case-folding search of the
  // sender for them is the test "an entry occurs within the upper-cased
  // sender", in at most six steps.
  tarvex::WordSearcher accepted(criteria.accepted);

  std::FILE* list = nullptr;
  if (!list_path.empty() && (list = std::fopen(list_path.c_str(), "w")) == nullptr) Die(list_path + ": cannot write");

  const std::string index_path = EnvValue(env, "INDEX");
  const int index = ::open(index_path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (index < 0 || ::fstat(index, &st) != 0) Die(index_path + ": " + std::strerror(errno));
  const uint64_t count = static_cast<uint64_t>(st.st_size) / kRecordSize;

  // Texts are opened relative to their directory, which is looked up once.
  const int texts = ::open(mail_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (texts < 0) Die(mail_dir + ": " + std::strerror(errno));

  std::vector<char> block(kBlockRecords * kRecordSize);
  std::vector<char> text(64 * 1024);
  Counts n;
  uint64_t block_first = 0, block_end = 0;  // records [block_first, block_end) are in `block`
  for (uint64_t r = count; r >= 2; --r) {
    if (r < block_first + 1 || r > block_end) {
      block_end = r;
      block_first = r > kBlockRecords ? r - kBlockRecords : 0;
      const size_t want = static_cast<size_t>(block_end - block_first) * kRecordSize;
      const ssize_t got = ::pread(index, block.data(), want, static_cast<off_t>(block_first * kRecordSize));
      if (got != static_cast<ssize_t>(want)) Die(index_path + ": short read");
    }
    const char* rec = block.data() + (r - 1 - block_first) * kRecordSize;
    const auto status = static_cast<uint8_t>(rec[3]);
    if (status > 33) continue;
    const unsigned number = static_cast<uint8_t>(rec[0]) | (unsigned{static_cast<uint8_t>(rec[1])} << 8);
    if (!(static_cast<float>(number) > criteria.last_checked)) break;
    ++n.examined;
    if (status % 2 != 0) continue;
    const std::string_view sender = Field(rec, 60, 6);
    accepted.Reset();
    accepted.Feed(sender.data(), sender.size());
    if (accepted.Result()) continue;
    if (!AddressAccepts(Field(rec, 9, 6), criteria.left, criteria.left_exact) ||
        !AddressAccepts(Field(rec, 16, 10), criteria.right, criteria.right_exact)) {
      continue;
    }
    char name[32];
    std::snprintf(name, sizeof name, text_name.c_str(), number);
    const int fd = ::openat(texts, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      ++n.unsearchable;
      continue;
    }
    // All bytes but the last are searched: the last byte of each piece is
    // held back until the next piece shows it was not the text's last.
    searcher.Reset();
    size_t got = 0;
    char held_back = 0;
    for (;;) {
      ssize_t k;
      do {
        k = ::read(fd, text.data(), text.size());
      } while (k < 0 && errno == EINTR);
      if (k <= 0) break;
      if (got > 0) searcher.Feed(&held_back, 1);
      searcher.Feed(text.data(), static_cast<size_t>(k) - 1);
      held_back = text[static_cast<size_t>(k) - 1];
      got += static_cast<size_t>(k);
    }
    ::close(fd);
    if (got < 2) {
      ++n.unsearchable;
      continue;
    }
    ++n.searched;
    n.bytes += got - 1;
    if (searcher.Result()) ++n.found;
    if (list != nullptr) std::fprintf(list, "%s\n", name);
  }
  ::close(index);
  ::close(texts);
  if (list != nullptr && std::fclose(list) != 0) Die(list_path + ": cannot write");
  std::printf("floor %s: %llu records examined, %llu texts searched (%llu bytes), %llu with a listed word, %llu not "
              "searchable\n",
              config_name, static_cast<unsigned long long>(n.examined), static_cast<unsigned long long>(n.searched),
              static_cast<unsigned long long>(n.bytes), static_cast<unsigned long long>(n.found),
              static_cast<unsigned long long>(n.unsearchable));
  return 0;
}
