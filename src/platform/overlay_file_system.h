// A file system that reads through to another one and keeps every change in
// memory. Writes, creations, truncations, renames, removals and permission
// changes land in an overlay that later opens, reads, listings and status
// queries see, while the file system below is only ever read: the dry run
// and the configuration check work on it, so that a later configuration file
// sees what an earlier one did and the host's files stay exactly as they are.
//
// Opening an existing file for writing first asks the file system below for
// write access (an open for reading and writing that neither creates nor
// truncates, and is never written through), so a file that may not be
// written fails as it would in a real run. A file's bytes are copied into
// memory at its first write only; files that are merely read stay where
// they are. Creating a file needs its directory to exist and to be one the
// user running the program may create names in, and no name there, not
// even a symbolic link that leads nowhere, when the creation is exclusive.
// Covered by overlay_file_system_test.cc.
#ifndef TARVEX_PLATFORM_OVERLAY_FILE_SYSTEM_H_
#define TARVEX_PLATFORM_OVERLAY_FILE_SYSTEM_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarvex {

class OverlayFileSystem : public FileSystem {
 public:
  explicit OverlayFileSystem(FileSystem& base) : base_(base) {}

  int Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& dir) override;
  int List(const std::string& dir, std::vector<std::string>* names) override;
  int Stat(const std::string& path, FileInfo* info) override;
  int StatNoFollow(const std::string& path, FileInfo* info) override;
  int LookUpName(const std::string& path) override;
  std::string FinalTarget(const std::string& path) override;
  int RandomBytes(unsigned char* out, size_t size) override { return base_.RandomBytes(out, size); }
  int ChangeDirectory(const std::string& dir) override;
  int CurrentDirectory(std::string* out) override { return base_.CurrentDirectory(out); }
  int CheckWritable(const std::string& path) override;
  // The lock is no change to a file: it is taken below.
  int LockDirectory(const std::string& dir, LockKind kind, int64_t* wait_ms,
                    std::unique_ptr<DirectoryLock>* out) override {
    return base_.LockDirectory(dir, kind, wait_ms, out);
  }

  // What a real run would have done to the file system below, by path.
  struct Change {
    enum Kind { kCreated, kWritten, kRemoved } kind;
    std::string path;
  };
  std::vector<Change> Changes() const;

  // A file as copied into memory: its bytes, permission bits and identity (that
  // of the file below it was copied from, else one of the overlay's own).
  struct Node {
    std::string bytes;
    uint32_t mode = 0644;
    FileIdentity identity;
  };

  // Used by the overlay's file handles.
  std::shared_ptr<Node> Find(const std::string& key) const;
  // The copy of `key`, made from `below` when there is none yet; null with
  // `*err` set when the file cannot be read or held in memory.
  std::shared_ptr<Node> Materialize(const std::string& key, FileHandle& below, int* err);

 private:
  // The map key of a path: the path itself once the overlay knows it, else
  // its final target below.
  std::string Key(const std::string& path);
  bool InBase(const std::string& path);  // a file or directory, links followed
  bool NameInBase(const std::string& path);  // anything, a link that leads nowhere too
  int CreateNode(const std::string& path, const std::string& key, std::shared_ptr<Node>* node);

  FileSystem& base_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::set<std::string> removed_;  // files below that the overlay has removed
  uint64_t created_ = 0;  // files created in the overlay, for their identities
};

}  // namespace tarvex

#endif  // TARVEX_PLATFORM_OVERLAY_FILE_SYSTEM_H_
