// The overlay file system and its file handles.
#include "platform/overlay_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/path.h"

namespace tarvex {
namespace {

using Node = OverlayFileSystem::Node;

// A file opened on the overlay. Until its file is copied into memory, reads go
// to the handle below; the first write (or permission change) copies the file
// into memory, and from then on the handle works on that copy alone.
class OverlayHandle : public FileHandle {
 public:
  OverlayHandle(OverlayFileSystem& fs, std::string key, std::shared_ptr<Node> node,
                std::unique_ptr<FileHandle> below, bool writable)
      : fs_(fs), key_(std::move(key)), node_(std::move(node)), below_(std::move(below)), writable_(writable) {}

  int64_t ReadAt(uint64_t offset, char* buf, size_t size) override {
    const Node* node = MemoryCopy();
    if (node == nullptr) return below_->ReadAt(offset, buf, size);
    if (offset >= node->bytes.size()) return 0;
    const size_t at = static_cast<size_t>(offset);  // below the size, so it fits
    const size_t n = std::min(size, node->bytes.size() - at);
    std::memcpy(buf, node->bytes.data() + at, n);
    return static_cast<int64_t>(n);
  }

  int64_t WriteAt(uint64_t offset, const char* buf, size_t size) override {
    if (!writable_) return -EBADF;
    Node* node = CopyIntoMemory();
    if (node == nullptr) return -copy_error_;
    // The copy is one string: what a 32-bit process cannot hold is refused.
    if (offset > node->bytes.max_size() || size > node->bytes.max_size() - offset) return -ENOMEM;
    const size_t at = static_cast<size_t>(offset);
    if (node->bytes.size() < at + size) node->bytes.resize(at + size);
    std::memcpy(node->bytes.data() + at, buf, size);
    return static_cast<int64_t>(size);
  }

  int64_t Size() override {
    const Node* node = MemoryCopy();
    return node == nullptr ? below_->Size() : static_cast<int64_t>(node->bytes.size());
  }

  int Sync() override { return 0; }

  int SetMode(uint32_t mode) override {
    Node* node = CopyIntoMemory();
    if (node == nullptr) return copy_error_;
    node->mode = mode;
    return 0;
  }

  int Mode(uint32_t* out) override {
    if (const Node* node = MemoryCopy()) {
      *out = node->mode;
      return 0;
    }
    return below_->Mode(out);
  }

  // A dry run gives no file away: owners are no part of what it shows.
  int SetOwner(uint32_t, uint32_t) override { return 0; }

  int Identity(FileIdentity* out) override {
    if (const Node* node = MemoryCopy()) {
      *out = node->identity;
      return 0;
    }
    return below_->Identity(out);
  }

  // A copy in memory is a regular file's, or the overlay's own new one.
  bool IsRegular() override { return MemoryCopy() != nullptr || (below_ && below_->IsRegular()); }

  int Close() override {
    if (below_) below_->Close();
    below_.reset();
    return 0;
  }

 private:
  // The copy in memory when there is one: another handle may have made it
  // since this one was opened.
  Node* MemoryCopy() {
    if (!node_ && below_) node_ = fs_.Find(key_);
    return node_.get();
  }

  // The copy in memory, made from the file below when there is none yet;
  // null when the file below cannot be read or held (copy_error_ says why).
  Node* CopyIntoMemory() {
    if (MemoryCopy() == nullptr && below_) {
      node_ = fs_.Materialize(key_, *below_, &copy_error_);
      if (node_) below_.reset();
    }
    return node_.get();
  }

  OverlayFileSystem& fs_;
  std::string key_;
  std::shared_ptr<Node> node_;
  std::unique_ptr<FileHandle> below_;
  bool writable_;
  int copy_error_ = EIO;
};

std::string Normalized(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir == "." ? std::string() : dir;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string OverlayFileSystem::Key(const std::string& path) {
  // A file replaced by way of a symbolic link's target (as a whole-file
  // replacement does) is found through the link.
  if (nodes_.count(path) != 0 || removed_.count(path) != 0) return path;
  return base_.FinalTarget(path);
}

bool OverlayFileSystem::InBase(const std::string& path) {
  FileInfo info;
  return base_.Stat(path, &info) == 0;
}

bool OverlayFileSystem::NameInBase(const std::string& path) { return base_.LookUpName(path) == 0; }

std::shared_ptr<Node> OverlayFileSystem::Find(const std::string& key) const {
  const auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : it->second;
}

std::shared_ptr<Node> OverlayFileSystem::Materialize(const std::string& key, FileHandle& below, int* err) {
  if (std::shared_ptr<Node> node = Find(key)) return node;
  *err = EIO;
  const int64_t size = below.Size();
  if (size < 0) return nullptr;
  auto node = std::make_shared<Node>();
  // A file longer than the process can hold (1 GiB or more in a 32-bit
  // one) is refused, never copied in part.
  if (static_cast<uint64_t>(size) > node->bytes.max_size()) {
    *err = ENOMEM;
    return nullptr;
  }
  node->bytes.resize(static_cast<size_t>(size));
  const int64_t n = below.ReadAt(0, node->bytes.data(), node->bytes.size());
  if (n < 0) return nullptr;
  node->bytes.resize(static_cast<size_t>(n));
  FileInfo info;
  if (base_.Stat(key, &info) == 0) node->mode = info.mode;
  if (below.Identity(&node->identity) != 0) return nullptr;
  nodes_[key] = node;
  return node;
}

int OverlayFileSystem::CreateNode(const std::string& path, const std::string& key, std::shared_ptr<Node>* node) {
  FileInfo parent;
  const std::string dir = DirectoryOf(path);
  if (Stat(dir, &parent) != 0) return ENOENT;
  if (!parent.is_directory) return ENOTDIR;
  // A run creates a name in its directory only where the user may.
  if (const int err = base_.CheckWritable(dir); err != 0) return err;
  *node = std::make_shared<Node>();
  // No file below has this device number.
  (*node)->identity = {UINT64_MAX, ++created_};
  nodes_[key] = *node;
  removed_.erase(key);
  return 0;
}

int OverlayFileSystem::Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) {
  bool creating = false;
  bool truncating = false;
  switch (kind) {
    case OpenKind::kReadOnly:
    case OpenKind::kReadWrite:
      break;
    case OpenKind::kReadWriteCreate:
      creating = true;
      break;
    case OpenKind::kWriteCreateTruncate:
      creating = truncating = true;
      break;
    case OpenKind::kCreateNew:
      creating = true;
      break;
  }
  const bool writing = kind != OpenKind::kReadOnly;
  const std::string key = Key(path);
  std::shared_ptr<Node> node = Find(key);
  // A name below, a link that leads nowhere too, refuses an exclusive
  // creation there as it would in a real run.
  if (kind == OpenKind::kCreateNew && (node || (removed_.count(key) == 0 && NameInBase(path)))) return EEXIST;
  std::unique_ptr<FileHandle> below;
  if (!node && removed_.count(key) == 0) {
    // Never a creating or truncating open below: only one that can tell
    // whether the file exists and may be written.
    const int err = base_.Open(path, writing ? OpenKind::kReadWrite : OpenKind::kReadOnly, &below);
    if (err != 0 && (err != ENOENT || !creating)) return err;
  }
  if (!node && !below) {
    if (!creating) return ENOENT;
    if (const int err = CreateNode(path, key, &node); err != 0) return err;
  }
  if (truncating && !node) {
    node = std::make_shared<Node>();
    FileInfo info;
    if (base_.Stat(key, &info) == 0) {
      node->mode = info.mode;
      node->identity = info.identity;
    }
    nodes_[key] = node;
    below->Close();
    below.reset();
  }
  if (truncating) node->bytes.clear();
  *out = std::make_unique<OverlayHandle>(*this, key, node, std::move(below), writing);
  return 0;
}

int OverlayFileSystem::Remove(const std::string& path) {
  const std::string key = Key(path);
  // The name goes, a link's too, never the file it leads to.
  const bool below = removed_.count(key) == 0 && NameInBase(path);
  if (!below && nodes_.count(key) == 0) return ENOENT;
  FileInfo info;
  if (nodes_.count(key) == 0 && base_.FinalTarget(path) == path && base_.Stat(path, &info) == 0 && info.is_directory) {
    return EISDIR;
  }
  nodes_.erase(key);
  if (below) removed_.insert(key);
  return 0;
}

int OverlayFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string from_key = Key(from);
  const std::string to_key = Key(to);
  std::shared_ptr<Node> node = Find(from_key);
  if (!node) {
    if (removed_.count(from_key) != 0) return ENOENT;
    std::unique_ptr<FileHandle> below;
    if (const int err = base_.Open(from, OpenKind::kReadOnly, &below); err != 0) return err;
    int err = 0;
    node = Materialize(from_key, *below, &err);
    below->Close();
    if (!node) return err;
  }
  nodes_.erase(from_key);
  if (removed_.count(from_key) == 0 && InBase(from)) removed_.insert(from_key);
  nodes_[to_key] = node;
  removed_.erase(to_key);
  return 0;
}

int OverlayFileSystem::SyncDirectory(const std::string&) { return 0; }

int OverlayFileSystem::List(const std::string& dir, std::vector<std::string>* names) {
  std::vector<std::string> below;
  const int err = base_.List(dir, &below);
  std::set<std::string> listed(below.begin(), below.end());
  const std::string wanted = Normalized(dir);
  bool any = false;
  for (const auto& [key, node] : nodes_) {
    if (Normalized(DirectoryOf(key)) != wanted) continue;
    listed.insert(BaseName(key));
    any = true;
  }
  for (const std::string& key : removed_) {
    if (Normalized(DirectoryOf(key)) == wanted) listed.erase(BaseName(key));
  }
  if (err != 0 && !any) return err;
  names->assign(listed.begin(), listed.end());
  return 0;
}

namespace {

void FillInfo(const Node& node, FileInfo* info) {
  *info = FileInfo{};
  info->is_regular = true;
  info->mode = node.mode;
  info->size = static_cast<int64_t>(node.bytes.size());
  info->identity = node.identity;
}

}  // namespace

int OverlayFileSystem::Stat(const std::string& path, FileInfo* info) {
  const std::string key = Key(path);
  if (const std::shared_ptr<Node> node = Find(key)) {
    FillInfo(*node, info);
    return 0;
  }
  if (removed_.count(key) != 0) return ENOENT;
  return base_.Stat(path, info);
}

// The name itself: a link below stays a link, whatever the overlay holds
// for its target.
int OverlayFileSystem::StatNoFollow(const std::string& path, FileInfo* info) {
  if (const std::shared_ptr<Node> node = Find(path)) {
    FillInfo(*node, info);
    return 0;
  }
  if (removed_.count(path) != 0) return ENOENT;
  return base_.StatNoFollow(path, info);
}

std::string OverlayFileSystem::FinalTarget(const std::string& path) {
  if (nodes_.count(path) != 0) return path;
  return base_.FinalTarget(path);
}

int OverlayFileSystem::LookUpName(const std::string& path) {
  const std::string key = Key(path);
  if (nodes_.count(key) != 0) return 0;
  if (removed_.count(key) != 0) return ENOENT;
  return base_.LookUpName(path);
}

int OverlayFileSystem::ChangeDirectory(const std::string& dir) { return base_.ChangeDirectory(dir); }

// Asks about the files below, as a real run would find them.
int OverlayFileSystem::CheckWritable(const std::string& path) { return base_.CheckWritable(path); }

std::vector<OverlayFileSystem::Change> OverlayFileSystem::Changes() const {
  std::vector<Change> changes;
  for (const auto& [key, node] : nodes_) {
    FileInfo info;
    changes.push_back({base_.Stat(key, &info) == 0 ? Change::kWritten : Change::kCreated, key});
  }
  for (const std::string& key : removed_) changes.push_back({Change::kRemoved, key});
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.path < b.path; });
  return changes;
}

}  // namespace tarvex
