/*
 * Turns a path written with either slash and in any letter case into the spelling found on disk,
 * one component at a time from the left. A name that exists as written costs a stat; otherwise its
 * directory is listed, sorted and kept with its modification time, and later lookups search that
 * listing first. NoteCreated and NoteRemoved carry the program's own changes into it, and a miss
 * lists again when the directory's time has changed. Resolve clears the recorded failure, and the
 * lookups under it keep the first one that matters.
 */
#include "run/path_resolver.h"

#include <algorithm>
#include <iterator>
#include <cerrno>

#include "run/text_rules.h"

namespace tarvex {
namespace {

bool FoldedLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(UpperByte(a[i]));
    const auto y = static_cast<unsigned char>(UpperByte(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Folded order first, then bytes, so spellings that differ only in case stand together in a fixed
// order: "README", "ReadMe", "readme". A list sorted this way is also in order for FoldedLess,
// which MatchIn's search relies on.
bool ListingLess(const std::string& a, const std::string& b) {
  if (FoldedLess(a, b)) return true;
  if (FoldedLess(b, a)) return false;
  return a < b;
}

// Runs of slashes give no empty parts: "/a//b/" yields "a" and "b". The leading slash is lost
// here, and ResolveDirectory puts it back.
std::vector<std::string> SplitComponents(const std::string& formed) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : formed) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before reuse.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

}  // namespace

// "x/a" gives "x", "/a" gives "/" and "a" an empty text, the same forms that ResolveDirectory
// builds, so the result can serve as a key into the listings.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string PathResolver::DirectoryPart(const std::string& formed, std::string* name) {
  const size_t last = formed.find_last_of("/\\");
  // The last slash stays in the key, so "/a" is looked up under "/" and "a" under the empty text.
  const std::string formed_dir = last == std::string::npos ? "" : formed.substr(0, last + 1);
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

// Never stats or lists for the last component: it consults a listing already held and otherwise
// keeps the name as written. The directory part may still be looked up on disk, and failure_ is
// not cleared.
std::string PathResolver::Guess(const std::string& formed) {
  std::string name;
  const std::string dir = DirectoryPart(formed, &name);
  if (name.empty() || name == "." || name == "..") return JoinPath(dir, name);
  if (auto it = listings_by_dir_.find(dir); it != listings_by_dir_.end()) {
    bool exact = false;
    if (const std::string* found = Match(it->second, name, &exact)) return JoinPath(dir, *found);
  }
  return JoinPath(dir, name);
}

std::string PathResolver::ResolveDirectory(const std::string& formed_dir) {
  std::string path = (!formed_dir.empty() && (formed_dir[0] == '/' || formed_dir[0] == '\\')) ? "/" : "";
  for (const std::string& part : SplitComponents(formed_dir)) {
    // Left to the file system, since taking ".." out of the text could name another directory
    // behind a symbolic link.
    path = JoinPath(path, (part == "." || part == "..") ? part : Component(path, part));
  }
  return path;
}

// A name found nowhere comes back as given, so a file about to be created gets the spelling asked
// for.
std::string PathResolver::Component(const std::string& dir, const std::string& name) {
  auto it = listings_by_dir_.find(dir);
  if (it == listings_by_dir_.end()) {
    // Names that exist as written (the host's usual case) cost one stat and
    // never a listing.
    FileInfo info;
    if (fs_.Stat(JoinPath(dir, name), &info) == 0) return name;
    Listing* listing = Load(dir);
    if (listing == nullptr) return name;
    bool exact = false;
    const std::string* found = Match(*listing, name, &exact);
    return found != nullptr ? *found : name;
  }
  bool exact = false;
  if (const std::string* found = Match(it->second, name, &exact)) return *found;
  // Not in the listing: someone else may have created it since.
  FileInfo info;
  if (const int err = fs_.Stat(dir, &info); err != 0) {
    NoteFailure(err);
    return name;
  }
  // An unchanged time means that the listing still holds, and the miss stands without another
  // listing.
  if (info.mtime_ns == it->second.mtime_ns) return name;
  Listing* listing = Load(dir);
  if (listing == nullptr) return name;
  const std::string* found = Match(*listing, name, &exact);
  return found != nullptr ? *found : name;
}

PathResolver::Listing* PathResolver::Load(const std::string& dir) {
  FileInfo info;
  if (const int err = fs_.Stat(dir, &info); err != 0) {
    NoteFailure(err);
    return nullptr;
  }
  if (!info.is_directory) return nullptr;
  Listing listing;
  // Taken before the names are read: an entry made in between leaves this time older than the
  // directory's, and the next miss lists again.
  listing.mtime_ns = info.mtime_ns;
  if (const int err = fs_.List(dir, &listing.names); err != 0) {
    NoteFailure(err);
    return nullptr;
  }
  ++listings_;
  std::sort(listing.names.begin(), listing.names.end(), ListingLess);
  // Stored only once the names have been read, so a failed attempt leaves an older listing in
  // place.
  Listing& slot = listings_by_dir_[dir];
  slot = std::move(listing);
  return &slot;
}

void PathResolver::NoteFailure(int err) {
  // A directory that is not there hides nothing.
  if (err != ENOENT && err != ENOTDIR && failure_ == 0) failure_ = err;
}

// Walks the run of names equal but for case. The exact spelling wins, else the first of the run:
// "readme" against "README" and "ReadMe" gives "README".
const std::string* PathResolver::MatchIn(const std::vector<std::string>& names, const std::string& name,
                                         bool* exact) {
  auto it = std::lower_bound(names.begin(), names.end(), name, FoldedLess);
  const std::string* first = nullptr;
  for (; it != names.end() && !FoldedLess(name, *it); ++it) {
    if (first == nullptr) first = &*it;
    if (*it == name) {
      *exact = true;
      return &*it;
    }
  }
  *exact = false;
  return first;
}

const std::string* PathResolver::Match(const Listing& listing, const std::string& name, bool* exact) {
  const std::string* listed = MatchIn(listing.names, name, exact);
  if (*exact || listing.added.empty()) return listed;
  const std::string* added = MatchIn(listing.added, name, exact);
  if (*exact || listed == nullptr) return added;
  if (added == nullptr) return listed;
  // The smaller of the two is what a single merged list would have given.
  return *added < *listed ? added : listed;
}

void PathResolver::NoteCreated(const std::string& actual) {
  constexpr size_t kMergeAt = 1024;
  const std::string dir = DirectoryOf(actual);
  auto it = listings_by_dir_.find(dir);
  if (it == listings_by_dir_.end()) return;
  Listing& listing = it->second;
  const std::string name = actual.substr(actual.find_last_of('/') + 1);
  bool exact = false;
  // A spelling that differs only in case is a separate entry and is still added.
  if (Match(listing, name, &exact) != nullptr && exact) return;
  // New names go into a short sorted list of their own, so an insertion does not shift a large
  // directory's names; at 1024 the two are merged.
  listing.added.insert(std::lower_bound(listing.added.begin(), listing.added.end(), name, ListingLess), name);
  if (listing.added.size() >= kMergeAt) {
    std::vector<std::string> merged;
    merged.reserve(listing.names.size() + listing.added.size());
    std::merge(std::make_move_iterator(listing.names.begin()), std::make_move_iterator(listing.names.end()),
               std::make_move_iterator(listing.added.begin()), std::make_move_iterator(listing.added.end()),
               std::back_inserter(merged), ListingLess);
    listing.names = std::move(merged);
    listing.added.clear();
  }
  // The creation itself changed the directory's time; without this update the next miss would list
  // again.
  FileInfo info;
  if (fs_.Stat(dir, &info) == 0) listing.mtime_ns = info.mtime_ns;
}

void PathResolver::NoteRemoved(const std::string& actual) {
  const std::string dir = DirectoryOf(actual);
  auto it = listings_by_dir_.find(dir);
  if (it == listings_by_dir_.end()) return;
  const std::string name = actual.substr(actual.find_last_of('/') + 1);
  for (std::vector<std::string>* names : {&it->second.added, &it->second.names}) {
    // ListingLess leads to the exact spelling, where FoldedLess would stop at the first of its
    // run. NoteCreated adds no name already held, so one erase is enough.
    auto pos = std::lower_bound(names->begin(), names->end(), name, ListingLess);
    if (pos != names->end() && *pos == name) {
      names->erase(pos);
      break;
    }
  }
  // The listing keeps the time it was last known current. A removal follows
  // a lookup that found the name in the listing without looking at the
  // directory, so the directory's time now may also cover entries someone
  // else made since; adopting it would hide them. The next miss lists again.
}

}  // namespace tarvex
