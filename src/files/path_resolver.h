// Turns a path as the program forms it (upper-case host parameters, a
// lower-case "hold." prefix, "\" or "/" between components) into the path of
// the file on a file system that tells case apart. A component that exists
// as written is taken as written; otherwise it is matched among its
// directory's entries without regard to ASCII case: the first match in byte
// order. A name with no match stays as written, so a file created under it
// keeps the case it was formed in.
//
// A name missing as written is looked for in a large directory by trying
// its letter-case variants one by one, in byte order, while those tries
// cost less than reading the directory would; otherwise, and once the tries
// in a directory add up to that cost, the directory is listed. Each
// directory is listed at most once while it stays unchanged: the listing is
// kept and updated for the files the program creates itself, and listed
// again only when a name is missing from it and the directory has changed
// since. Covered by files_test.cc (PathResolverTest).
#ifndef TARVEX_FILES_PATH_RESOLVER_H_
#define TARVEX_FILES_PATH_RESOLVER_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path.h"
#include "platform/platform.h"

namespace tarvex {

class PathResolver {
 public:
  explicit PathResolver(FileSystem& fs) : fs_(fs) {}

  // The actual path for `formed`. Never fails: a path whose directories do
  // not exist comes back with the missing parts as written.
  std::string Resolve(const std::string& formed);

  // After Resolve: 0, or the errno of a directory on the way that exists but
  // could not be looked at, so that a file of another letter case may have
  // been missed. A file must then not be created under the answer.
  int failure() const { return failure_; }

  // The cheap first try: directories resolved as by Resolve (and kept), the
  // last component from its directory's listing when one is kept, else as
  // written, without any system call for it. When a file is not found
  // under the guess, Resolve gives the answer.
  // The answer goes to `*out`, whose storage is reused.
  void Guess(const std::string& formed, std::string* out);

  // About `count` names will be looked up in the directory of `formed`
  // (the message texts of a walk of the index). Where names turn out to be
  // in another letter case than formed, that tells whether trying the
  // variants of each or listing the directory once costs less.
  void ExpectLookupsBeside(const std::string& formed, int64_t count);

  // Records that the program created `actual` (a path Resolve returned).
  void NoteCreated(const std::string& actual);
  // Records that the program removed or renamed away `actual`. The
  // directory is listed again at the next name missing from the listing.
  void NoteRemoved(const std::string& actual);

  // Directory listings made so far (each costs a full read of a directory).
  int listings() const { return listings_; }

 private:
  // A directory's entries with a hash table over their case-folded names:
  // a lookup costs one probe run whatever the directory's size, and an entry
  // the program adds costs nothing more. Names equal without case share one
  // slot, chained from it, so a directory full of case twins of one name
  // is still listed in time linear in its size.
  class Listing {
   public:
    explicit Listing(std::vector<std::string> names = {});
    void Add(std::string name);
    void Remove(const std::string& name);
    // The entry equal to `name`, else the first in byte order of those equal
    // to it without case; nullptr when none.
    const std::string* Find(std::string_view name, bool* exact) const;

    int64_t mtime_ns = 0;

   private:
    static constexpr size_t kNotFound = SIZE_MAX;
    static constexpr uint64_t kTagBits = 0xFFFFFFFF00000000u;
    size_t FindIndex(std::string_view name, bool* exact) const;
    size_t FindInTable(std::string_view name, bool* exact) const;
    // Puts `index` in the table, or in the chain of the name equal to it
    // without case, marking both as shared.
    void Place(uint64_t hash, size_t index);
    void Grow();
    std::vector<std::string> names_;
    // 0 for a free slot; else the high half of the folded hash of the first
    // name of a chain and, below it, its index + 1 into names_.
    std::vector<uint64_t> slots_;
    std::vector<size_t> next_twin_;  // the next name of the same chain, or kNotFound
    std::vector<bool> shared_;  // another name is equal to this one without case
    std::vector<bool> removed_;  // still chained, so the chain keeps its first name
    mutable size_t last_found_ = kNotFound;
  };

  std::string ResolveDirectory(const std::string& formed_dir);
  std::string DirectoryPart(const std::string& formed, std::string* name);
  std::string Component(const std::string& dir, const std::string& name);
  bool FindVariant(const std::string& dir, const std::string& name, std::string* found);
  Listing* Load(const std::string& dir);
  void NoteFailure(int err);

  FileSystem& fs_;
  std::map<std::string, Listing> listings_by_dir_;
  std::map<std::string, std::string> resolved_dirs_;  // formed directory -> actual
  struct VariantTries {
    bool measured = false;     // tries_left is set from the directory's size
    int64_t tries_left = 0;    // before the directory is listed
    int64_t expected = 0;      // lookups still to come
    bool names_differ = false; // a name was found in another letter case
    // What the tries found, by the name as formed: the next guess for it
    // (the index, for the next configuration file) needs no tries.
    std::map<std::string, std::string, std::less<>> found;
  };
  VariantTries& TriesIn(const std::string& dir);
  std::map<std::string, VariantTries> variant_tries_;  // by directory
  int listings_ = 0;
  int failure_ = 0;
  // The directory of the last guess, as formed and as found, with its
  // listing when one is kept.
  bool guess_dir_valid_ = false;
  std::string guess_formed_dir_;
  std::string guess_dir_;
  const Listing* guess_listing_ = nullptr;
  const VariantTries* guess_tries_ = nullptr;
};

}  // namespace tarvex

#endif  // TARVEX_FILES_PATH_RESOLVER_H_
