// The entries of one directory, found by name without regard to ASCII case:
// a hash table over the case-folded names, built once from a listing and
// kept up to date for the entries the program itself adds and removes. A
// lookup costs one probe run whatever the directory's size. Names equal
// without case share one slot, chained from it, so a directory full of case
// twins of one name is still built in time linear in its size (65,536 twins
// of one name took 39 s when each was compared with all before it).
// Covered by name_table_test.cc.
#ifndef TARVEX_FILES_NAME_TABLE_H_
#define TARVEX_FILES_NAME_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

class NameTable {
 public:
  // The names stay in the order the listing gave them.
  explicit NameTable(std::vector<std::string> names = {});

  void Add(std::string name);
  // Only an entry equal to `name` byte for byte is removed.
  void Remove(const std::string& name);

  // The entry equal to `name`, else the one that is `name` in all lower
  // case, else the first in byte order of those equal to it without case;
  // nullptr when none. `*exact` tells which. The entry
  // lives until the next Add or Remove.
  const std::string* Find(std::string_view name, bool* exact) const { return Find(name, exact, &last_found_); }
  // The same, for threads that look names up at once in a table no one
  // changes: each keeps its own `*near`, kNoHint at first.
  static constexpr size_t kNoHint = SIZE_MAX;
  const std::string* Find(std::string_view name, bool* exact, size_t* near) const;

 private:
  static constexpr size_t kNotFound = SIZE_MAX;
  // The high half of a slot is the high half of its name's folded hash.
  static constexpr uint64_t kTagBits = 0xFFFFFFFF00000000u;
  // The index into names_ that a taken slot holds.
  static size_t NameOf(uint64_t slot) { return static_cast<size_t>((slot & ~kTagBits) - 1); }

  // `*near`: the index found last, where the next lookup looks first.
  size_t FindIndex(std::string_view name, bool* exact, size_t* near) const;
  size_t FindInTable(std::string_view name, bool* exact) const;
  // Puts `index` in the table, or in the chain of the name equal to it
  // without case, marking both as shared.
  void Place(uint64_t hash, size_t index);
  void Grow();

  static constexpr uint32_t kNoTwin = UINT32_MAX;
  std::vector<std::string> names_;
  // 0 for a free slot; else the tag of the first name of a chain and, below
  // it, its index + 1 into names_.
  std::vector<uint64_t> slots_;
  // The next name of the same chain, or kNoTwin; 32 bits, as a directory
  // holds fewer names than that, to keep a listing of 65,535 names small.
  std::vector<uint32_t> next_twin_;
  std::vector<bool> shared_;   // another name is equal to this one without case
  std::vector<bool> removed_;  // still chained, so the chain keeps its first name
  mutable size_t last_found_ = kNoHint;
};

}  // namespace tarvex

#endif  // TARVEX_FILES_NAME_TABLE_H_
