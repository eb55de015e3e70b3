#include "files/path_resolver.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "rules/text_rules.h"

namespace tarvex {
namespace {

// Where the last component begins: after the last "/" or "\\".
size_t NameStart(const std::string& formed) {
  size_t i = formed.size();
  while (i > 0 && formed[i - 1] != '/' && formed[i - 1] != '\\') --i;
  return i;
}

std::vector<std::string> SplitComponents(const std::string& formed) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : formed) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

}  // namespace

int64_t TriesAListingIsWorth(int64_t directory_size) {
  constexpr int64_t kDirectoryBytesPerEntry = 20;
  constexpr int64_t kEntriesPerTry = 5;
  return directory_size / kDirectoryBytesPerEntry / kEntriesPerTry;
}

size_t LettersIn(std::string_view name) {
  size_t letters = 0;
  for (const char c : name) letters += UpperByte(c) != LowerByte(c) ? 1 : 0;
  return letters;
}

int TryOtherLetterCases(const std::string& name, const std::function<int(const std::string&)>& try_variant) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i) {
    if (UpperByte(name[i]) != LowerByte(name[i])) letters.push_back(i);
  }
  const std::string lower = LowerCase(name);
  // Upper-case letters sort before lower-case ones, so counting up with the
  // first letter as the highest bit (0 upper, 1 lower) walks the variants in
  // byte order.
  const uint64_t variants = uint64_t{1} << letters.size();
  std::string variant = name;
  for (uint64_t bits = 0; bits < variants; ++bits) {
    for (size_t j = 0; j < letters.size(); ++j) {
      const char c = name[letters[j]];
      variant[letters[j]] = ((bits >> (letters.size() - 1 - j)) & 1) != 0 ? LowerByte(c) : UpperByte(c);
    }
    if (variant == name || variant == lower) continue;  // already missing
    if (const int err = try_variant(variant); err != ENOENT) return err;
  }
  return ENOENT;
}

bool PathResolver::FindDirectory(const std::string& formed, std::string* dir) {
  std::string name;
  *dir = DirectoryPart(formed, &name);
  return resolved_dirs_.count(formed.substr(0, NameStart(formed))) != 0;
}

std::string PathResolver::DirectoryPart(const std::string& formed, std::string* name) {
  const std::string formed_dir = formed.substr(0, NameStart(formed));
  *name = formed.substr(formed_dir.size());
  if (auto it = resolved_dirs_.find(formed_dir); it != resolved_dirs_.end()) return it->second;
  std::string dir = ResolveDirectory(formed_dir);
  FileInfo info;
  // Only a directory that exists is kept: a missing one may yet appear.
  if (fs_.Stat(dir, &info) == 0 && info.is_directory) resolved_dirs_[formed_dir] = dir;
  return dir;
}

std::string PathResolver::Resolve(const std::string& formed) {
  failure_ = 0;
  std::string name;
  const std::string dir = DirectoryPart(formed, &name);
  if (name.empty() || name == "." || name == "..") return JoinPath(dir, name);
  return JoinPath(dir, Component(dir, name));
}

void PathResolver::Guess(const std::string& formed, std::string* out, bool* check_as_written) {
  if (check_as_written != nullptr) *check_as_written = false;
  // Nearly every guess is for the directory of the one before it: the
  // message texts, one after another.
  const size_t name_start = NameStart(formed);
  const std::string_view formed_dir(formed.data(), name_start);
  if (!guess_dir_valid_ || formed_dir != guess_formed_dir_) {
    std::string name;
    guess_dir_ = DirectoryPart(formed, &name);
    guess_formed_dir_.assign(formed_dir);
    auto it = listings_by_dir_.find(guess_dir_);
    guess_listing_ = it == listings_by_dir_.end() ? nullptr : &it->second;
    auto tries = variant_tries_.find(guess_dir_);
    guess_tries_ = tries == variant_tries_.end() ? nullptr : &tries->second;
    // Only a directory that exists is kept, and it is looked at again next time.
    guess_dir_valid_ = resolved_dirs_.count(guess_formed_dir_) != 0;
  }
  const std::string_view name(formed.data() + name_start, formed.size() - name_start);
  const std::string* found = nullptr;
  if (guess_listing_ != nullptr && !name.empty() && name != "." && name != "..") {
    bool exact = false;
    found = guess_listing_->names.Find(name, &exact);
  } else if (guess_tries_ != nullptr) {
    if (auto it = guess_tries_->found.find(name); it != guess_tries_->found.end()) {
      found = &it->second;
    } else if (guess_tries_->lower_case_found && check_as_written != nullptr && guess_tries_->tries_left >= 1 &&
               guess_tries_->expected <= guess_tries_->tries_left) {
      // In a lower-case tree a name then costs a stat and an open, where a
      // guess as written costs two failed opens, two stats and an open: a
      // steady run over 65,535 lower-case names takes the 5.6 ms of one over
      // upper-case names, where guessing each as written takes 7.7 ms. The
      // stat is a try like any other; many lookups to come go the way of a
      // listing instead.
      --guess_tries_->tries_left;
      if (guess_tries_->expected > 0) --guess_tries_->expected;
      JoinPathInto(guess_dir_, name, out);
      for (size_t i = out->size() - name.size(); i < out->size(); ++i) {
        const char lower = LowerByte((*out)[i]);
        *check_as_written = *check_as_written || lower != (*out)[i];
        (*out)[i] = lower;
      }
      return;
    }
  }
  JoinPathInto(guess_dir_, found != nullptr ? std::string_view(*found) : name, out);
}

std::string PathResolver::ResolveDirectory(const std::string& formed_dir) {
  std::string path = (!formed_dir.empty() && (formed_dir[0] == '/' || formed_dir[0] == '\\')) ? "/" : "";
  for (const std::string& part : SplitComponents(formed_dir)) {
    path = JoinPath(path, (part == "." || part == "..") ? part : Component(path, part));
  }
  return path;
}

std::string PathResolver::Component(const std::string& dir, const std::string& name) {
  auto it = listings_by_dir_.find(dir);
  if (it == listings_by_dir_.end()) {
    // Names that exist as written (the host's usual case) cost one stat and
    // never a listing.
    FileInfo info;
    const int err = fs_.Stat(JoinPath(dir, name), &info);
    if (err == 0) return name;
    if (std::string found; err == ENOENT && FindVariant(dir, name, &found)) return found;
    Listing* listing = Load(dir);
    if (listing == nullptr) return name;
    bool exact = false;
    const std::string* found = listing->names.Find(name, &exact);
    return found != nullptr ? *found : name;
  }
  bool exact = false;
  if (const std::string* found = it->second.names.Find(name, &exact)) return *found;
  // Not in the listing: someone else may have created it since.
  FileInfo info;
  if (const int err = fs_.Stat(dir, &info); err != 0) {
    NoteFailure(err);
    return name;
  }
  if (info.mtime_ns == it->second.mtime_ns) return name;
  Listing* listing = Load(dir);
  if (listing == nullptr) return name;
  const std::string* found = listing->names.Find(name, &exact);
  return found != nullptr ? *found : name;
}

// The cost model of the header: a try (a stat of a name that is usually
// missing) against a listing's five entries, a directory's size at 20 bytes
// an entry. Measured on a first run over 65,535 upper-case names with 226
// texts missing, trying variants instead of listing the directory at the
// first missing text took its lookups from a listing of about 30 ms to about
// 2 % of the run (the tries of the missing texts, 31 stats each). A file
// system that shows directories small gets a listing, as any small
// directory does.
bool PathResolver::FindVariant(const std::string& dir, const std::string& name, std::string* found) {
  constexpr size_t kMostLetters = 20;
  const size_t letters = LettersIn(name);
  if (letters > kMostLetters) return false;
  VariantTries& tries = TriesIn(dir);
  if (!tries.measured) {
    FileInfo info;
    if (fs_.Stat(dir, &info) == 0 && info.is_directory) {
      tries.tries_left = TriesAListingIsWorth(info.size);
    }
    tries.measured = true;
  }
  const int64_t still_expected = tries.expected;
  if (tries.expected > 0) --tries.expected;
  const std::string lower = LowerCase(name);
  if (lower != name) {
    // Where names are in another letter case than formed, every lookup still
    // to come needs its tries too; when they would cost more than the
    // listing, it is made now (on a first run over 65,535 lower-case names
    // this spared the tries that went before the listing; see
    // NameTable::FindIndex for what the three steps bought together).
    if (tries.tries_left < 1 || (tries.names_differ && still_expected > tries.tries_left)) return false;
    --tries.tries_left;
    const int err = TryVariant(dir, name, lower, tries, found);
    tries.lower_case_found = tries.lower_case_found || err == 0;
    if (err != ENOENT) return err == 0;
  }
  const int64_t variants = int64_t{1} << letters;
  if (variants > tries.tries_left) return false;
  // Each lookup still to come after this one costs all its variants too,
  // unless names have been found here in lower case: then it costs one try,
  // its lower case (see Guess). A steady run over 8,192 lower-case names
  // with two of its 100 texts missing listed the directory at the first of
  // them when every lookup to come was counted at 32 tries: 10.8 ms against
  // 5.8 ms with those texts present.
  const int64_t each_to_come = tries.lower_case_found ? 1 : variants;
  if (tries.names_differ && still_expected - 1 > (tries.tries_left - variants) / each_to_come) return false;
  tries.tries_left -= variants;
  const int err = TryOtherLetterCases(
      name, [&](const std::string& variant) { return TryVariant(dir, name, variant, tries, found); });
  if (err != ENOENT) return err == 0;  // else the listing decides, or tells why it cannot
  *found = name;
  return true;
}

int PathResolver::TryVariant(const std::string& dir, const std::string& name, const std::string& variant,
                             VariantTries& tries, std::string* found) {
  FileInfo info;
  const int err = fs_.Stat(JoinPath(dir, variant), &info);
  if (err == 0) {
    *found = variant;
    tries.names_differ = true;
    tries.found[name] = variant;
  }
  return err;
}

void PathResolver::ExpectLookupsBeside(const std::string& formed, int64_t count) {
  std::string name;
  const std::string dir = DirectoryPart(formed, &name);
  VariantTries& tries = TriesIn(dir);
  tries.expected = count;
  // The first of those lookups would list it: the names guessed before then
  // (the texts searched ahead of the walk) come from the listing.
  if (tries.names_differ && tries.measured && count > tries.tries_left && listings_by_dir_.count(dir) == 0) {
    Load(dir);
  }
}

PathResolver::VariantTries& PathResolver::TriesIn(const std::string& dir) {
  auto [it, added] = variant_tries_.try_emplace(dir);
  if (added) guess_dir_valid_ = false;  // the guess may now use what the tries find
  return it->second;
}

PathResolver::Listing* PathResolver::Load(const std::string& dir) {
  FileInfo info;
  if (const int err = fs_.Stat(dir, &info); err != 0) {
    NoteFailure(err);
    return nullptr;
  }
  if (!info.is_directory) return nullptr;
  std::vector<std::string> names;
  if (const int err = fs_.List(dir, &names); err != 0) {
    NoteFailure(err);
    return nullptr;
  }
  ++listings_;
  guess_dir_valid_ = false;  // the guess may now use this listing
  Listing& listing = listings_by_dir_[dir];
  listing.names = NameTable(std::move(names));
  listing.mtime_ns = info.mtime_ns;
  return &listing;
}

void PathResolver::NoteFailure(int err) {
  // A directory that is not there hides nothing.
  if (err != ENOENT && err != ENOTDIR && failure_ == 0) failure_ = err;
}

void PathResolver::NoteCreated(const std::string& actual) {
  const std::string dir = DirectoryOf(actual);
  auto it = listings_by_dir_.find(dir);
  if (it == listings_by_dir_.end()) return;
  Listing& listing = it->second;
  const std::string name = actual.substr(actual.find_last_of('/') + 1);
  bool exact = false;
  if (listing.names.Find(name, &exact) != nullptr && exact) return;
  listing.names.Add(name);
  FileInfo info;
  if (fs_.Stat(dir, &info) == 0) listing.mtime_ns = info.mtime_ns;
}

void PathResolver::NoteRemoved(const std::string& actual) {
  const std::string dir = DirectoryOf(actual);
  auto it = listings_by_dir_.find(dir);
  if (it == listings_by_dir_.end()) return;
  it->second.names.Remove(actual.substr(actual.find_last_of('/') + 1));
  // The listing keeps the time it was last known current. A removal follows
  // a lookup that found the name in the listing without looking at the
  // directory, so the directory's time now may also cover entries someone
  // else made since; adopting it would hide them. The next miss lists again.
}

}  // namespace tarvex
