// Turns a path as the program forms it (upper-case host parameters, a
// lower-case "hold." prefix, "\" or "/" between components) into the path of
// the file on a file system that tells case apart. A component that exists
// as written is taken as written; otherwise the same name in all lower case
// (the usual form of a DOS tree copied to Linux), when it exists; otherwise
// it is matched among its directory's entries without regard to ASCII case:
// the first match in byte order. A name with no match stays as written, so a file created under it
// keeps the case it was formed in.
//
// Two ways find a name missing as written, with the same answer:
//  - trying its letter-case variants one by one (a stat each): the lower
//    case first, then the others in byte order, the first that exists being
//    the answer (in a lower-case tree a name costs two stats);
//  - listing the directory once into a NameTable, after which every lookup
//    there costs no system call.
// The cost model that chooses: one try costs about what reading five
// entries of a listing does, and a directory's size shows about 20 bytes
// per entry (tmpfs, ext4), so a directory of size S is worth S / 100 tries.
// Tries are made while a name's variants fit in what is left of that
// allowance; once they do not, or once names there have turned out to be in
// another case with more lookups announced (ExpectLookupsBeside) than the
// allowance pays for (each at one try where names were found in lower case,
// else at all its variants), the directory is listed. A run that misses many names
// thus pays at most about twice what listing at once would have cost, and a
// run that misses a few pays far less.
//
// Each directory is listed at most once while it stays unchanged: the
// listing is kept and updated for the files the program creates itself, and
// listed again only when a name is missing from it and the directory has
// changed since.
//
// The guess cache: Guess answers without a system call, from the kept
// listing, else from the names that tries found (kept by directory), else
// as written. It can be wrong (the file may have gone, or another may have
// appeared); a file missing under the guess goes to Resolve, whose answer is
// always looked up. Listings, tries and the directory the last guess was in
// are all the cache holds; a new listing or a directory's first tries
// invalidate the last guess's directory.
// Covered by path_resolver_test.cc and name_table_test.cc.
#ifndef TARVEX_FILES_PATH_RESOLVER_H_
#define TARVEX_FILES_PATH_RESOLVER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "files/name_table.h"
#include "platform/path.h"
#include "platform/platform.h"

namespace tarvex {

// The tries (a stat each) that listing a directory whose size shows
// `directory_size` bytes costs as much as: the cost model above.
int64_t TriesAListingIsWorth(int64_t directory_size);

// The ASCII letters of `name`: it has 2 to that power letter-case variants.
size_t LettersIn(std::string_view name);

// Calls `try_variant` with each letter-case variant of `name` but `name`
// itself and its lower case, in byte order (the first letter the most
// significant), until one gives other than ENOENT, and gives that; ENOENT
// when every one did. The first that exists is the one a listing would give
// after those two.
int TryOtherLetterCases(const std::string& name, const std::function<int(const std::string&)>& try_variant);

class PathResolver {
 public:
  explicit PathResolver(FileSystem& fs) : fs_(fs) {}

  // The actual path for `formed`. Never fails: a path whose directories do
  // not exist comes back with the missing parts as written.
  std::string Resolve(const std::string& formed);

  // The directory `formed` names a file in, as Resolve finds it, into
  // `*dir`; false when no directory is there.
  bool FindDirectory(const std::string& formed, std::string* dir);

  // After Resolve: 0, or the errno of a directory on the way that exists but
  // could not be looked at, so that a file of another letter case may have
  // been missed. A file must then not be created under the answer.
  int failure() const { return failure_; }

  // The cheap first try: directories resolved as by Resolve (and kept), the
  // last component from its directory's listing when one is kept, else as
  // written, without any system call for it. When a file is not found
  // under the guess, Resolve gives the answer.
  // The answer goes to `*out`, whose storage is reused. Where names have
  // been found in lower case in the directory (and it is not listed), the
  // guess is the name in lower case and `*check_as_written` is set: the
  // name as written, which wins when it exists, is then `*out` with its
  // last component as formed, and must be found missing first.
  void Guess(const std::string& formed, std::string* out, bool* check_as_written = nullptr);

  // About `count` names will be looked up in the directory of `formed`
  // (the message texts of a walk of the index). Where names turn out to be
  // in another letter case than formed, that tells whether trying the
  // variants of each or listing the directory once costs less; where they
  // already have and the tries would cost more, the directory is listed now.
  void ExpectLookupsBeside(const std::string& formed, int64_t count);

  // Records that the program created `actual` (a path Resolve returned).
  void NoteCreated(const std::string& actual);
  // Records that the program removed or renamed away `actual`. The
  // directory is listed again at the next name missing from the listing.
  void NoteRemoved(const std::string& actual);

  // Directory listings made so far (each costs a full read of a directory).
  int listings() const { return listings_; }

 private:
  // A directory's entries, and the time the directory had when they were
  // known to be all of it.
  struct Listing {
    NameTable names;
    int64_t mtime_ns = 0;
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
  // A directory's allowance of tries, and what they found.
  struct VariantTries {
    bool measured = false;     // tries_left is set from the directory's size
    int64_t tries_left = 0;    // before the directory is listed
    int64_t expected = 0;      // lookups still to come
    bool names_differ = false; // a name was found in another letter case
    bool lower_case_found = false;  // ... in lower case
    // What the tries found, by the name as formed: the next guess for it
    // (the index, for the next configuration file) needs no tries. Bounded
    // by the allowance, as every entry cost tries.
    std::map<std::string, std::string, std::less<>> found;
  };
  VariantTries& TriesIn(const std::string& dir);
  // A stat of `variant` in `dir`; what it finds is kept for `name`. 0 or
  // the errno.
  int TryVariant(const std::string& dir, const std::string& name, const std::string& variant,
                 VariantTries& tries, std::string* found);
  std::map<std::string, VariantTries> variant_tries_;  // by directory
  int listings_ = 0;
  int failure_ = 0;
  // The directory of the last guess, as formed and as found, with its
  // listing when one is kept.
  bool guess_dir_valid_ = false;
  std::string guess_formed_dir_;
  std::string guess_dir_;
  const Listing* guess_listing_ = nullptr;
  VariantTries* guess_tries_ = nullptr;
};

}  // namespace tarvex

#endif  // TARVEX_FILES_PATH_RESOLVER_H_
