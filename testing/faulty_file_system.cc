/*
 * Forwards file calls to the base file system, first passing nearly all of them, by path or by
 * open handle, through Enter, which numbers the call, shows it to the observer and may fail it.
 * Beside the forwarding runs a model of what is durable: current_ and durable_ map normalized
 * names to indexes in inodes_. The first change of a file saves its old content, a file sync
 * replaces the saved content, and a directory sync copies the names from current_ to durable_.
 * DropVolatileState rewrites the real files from durable_ and inodes_, then forgets the model. The
 * model's own reads go straight to the base, so they are neither counted nor failed.
 */
#include "testing/faulty_file_system.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace tarvex {

// Indexed by the enumerator's value, so the names must stand in the order of FsOp. A new operation
// needs a name at the same place and a larger kFsOpCount, which also sizes the per-operation
// counters.
const char* FsOpName(FsOp op) {
  static constexpr const char* kNames[kFsOpCount] = {
      "open", "read", "write", "size", "sync", "set-mode", "close",
      "remove", "rename", "sync-directory", "list", "stat", "final-target",
      "identity", "lock", "set-owner", "mode",
  };
  return kNames[static_cast<size_t>(op)];
}

// An open file whose calls pass through the owner's Enter under the owner's lock. It keeps the
// path and the inode index it was opened with, so after a rename rules still match the old path
// while changes still reach the right file of the model. It refers to its owner and must not
// outlive it.
class FaultyFileHandle : public FileHandle {
 public:
  FaultyFileHandle(FaultyFileSystem& fs, std::unique_ptr<FileHandle> base, std::string path, int inode)
      : fs_(fs), base_(std::move(base)), path_(std::move(path)), inode_(inode) {}

  int64_t ReadAt(uint64_t offset, char* buf, size_t size) override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    // Reads, writes and sizes return a count, so their errors go back negated; the other handle
    // calls return the errno itself.
    if (const int err = fs_.Enter(Call(FsOp::kRead, offset, size))) return -err;
    return base_->ReadAt(offset, buf, size);
  }

  int64_t WriteAt(uint64_t offset, const char* buf, size_t size) override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    bool partial = false;
    if (const int err = fs_.Enter(Call(FsOp::kWrite, offset, size), &partial)) {
      // Half is rounded down: a failing write of 5 bytes leaves 2 on the file, and one of 1 byte
      // leaves nothing. The caller gets the error either way. A cut power leaves `partial` false,
      // so it writes nothing.
      if (partial && size > 1) {
        fs_.BeforeChange(inode_, *base_);
        base_->WriteAt(offset, buf, size / 2);
      }
      return -err;
    }
    // Must come before the write: the old bytes can be read only while they are still there.
    fs_.BeforeChange(inode_, *base_);
    return base_->WriteAt(offset, buf, size);
  }

  int64_t Size() override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    if (const int err = fs_.Enter(Call(FsOp::kSize))) return -err;
    return base_->Size();
  }

  int Sync() override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    if (const int err = fs_.Enter(Call(FsOp::kSync))) return err;
    const int err = base_->Sync();
    // Only a sync that succeeded moves the durable content forward; after a failed one a power
    // loss still brings back the older content.
    if (err == 0) fs_.AfterSync(inode_, *base_);
    return err;
  }

  int SetMode(uint32_t mode) override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    if (const int err = fs_.Enter(Call(FsOp::kSetMode))) return err;
    return base_->SetMode(mode);
  }

  int Mode(uint32_t* out) override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    if (const int err = fs_.Enter(Call(FsOp::kMode))) return err;
    return base_->Mode(out);
  }

  int SetOwner(uint32_t owner, uint32_t group) override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    if (const int err = fs_.Enter(Call(FsOp::kSetOwner))) return err;
    return base_->SetOwner(owner, group);
  }

  int Identity(FileIdentity* out) override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    if (const int err = fs_.Enter(Call(FsOp::kIdentity))) return err;
    return base_->Identity(out);
  }

  // Answered from the open, with no call of its own.
  bool IsRegular() override { return base_->IsRegular(); }

  int Close() override {
    std::lock_guard<std::recursive_mutex> lock(fs_.mutex_);
    // A failed close still gives the descriptor back, as close() does.
    const int err = fs_.Enter(Call(FsOp::kClose));
    const int base_err = base_->Close();
    return err != 0 ? err : base_err;
  }

 private:
  FsCall Call(FsOp op, uint64_t offset = 0, size_t size = 0) const {
    FsCall call{op, path_, {}};
    call.offset = offset;
    call.size = size;
    return call;
  }

  FaultyFileSystem& fs_;
  std::unique_ptr<FileHandle> base_;
  std::string path_;
  int inode_;  // -1: not followed by the power model
};

FaultyFileSystem::FaultyFileSystem(FileSystem& base) : base_(base) {}

FaultyFileSystem::~FaultyFileSystem() = default;

namespace {

// Opens through a file system of another thread's own, except the paths it
// must leave to the run.
class RefusingReader : public FileSystem {
 public:
  RefusingReader(std::unique_ptr<FileSystem> base, std::vector<std::string> refused, bool refuse_all)
      : base_(std::move(base)), refused_(std::move(refused)), refuse_all_(refuse_all) {}
  int Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) override {
    if (refuse_all_) return EAGAIN;
    // Paths are compared with the parts alone, not with the rules' operations, so a rule that
    // fails only renames keeps these opens away from its files too.
    for (const std::string& part : refused_) {
      if (path.find(part) != std::string::npos) return EAGAIN;
    }
    return base_->Open(path, kind, out);
  }
  // Only opens reach the base. Everything else is refused, and FinalTarget, which has no error to
  // return, gives the path back unchanged.
  int Remove(const std::string&) override { return EAGAIN; }
  int Rename(const std::string&, const std::string&) override { return EAGAIN; }
  int SyncDirectory(const std::string&) override { return EAGAIN; }
  int List(const std::string&, std::vector<std::string>*) override { return EAGAIN; }
  int Stat(const std::string&, FileInfo*) override { return EAGAIN; }
  int StatNoFollow(const std::string&, FileInfo*) override { return EAGAIN; }
  std::string FinalTarget(const std::string& path) override { return path; }
  int RandomBytes(unsigned char*, size_t) override { return EAGAIN; }
  int ChangeDirectory(const std::string&) override { return EAGAIN; }
  int CurrentDirectory(std::string*) override { return EAGAIN; }
  int CheckWritable(const std::string&) override { return EAGAIN; }
  int LockDirectory(const std::string&, LockKind, int64_t*, std::unique_ptr<DirectoryLock>*) override { return EAGAIN; }
  int LookUpName(const std::string&) override { return EAGAIN; }

 private:
  std::unique_ptr<FileSystem> base_;
  std::vector<std::string> refused_;
  bool refuse_all_;
};

}  // namespace

// Copies the rules as they stand now: a fault added, an observer set or a cut planned later does
// not reach a reader already handed out. Opens and reads made through that reader skip Enter, so
// they take no call numbers, which is why it must refuse whatever a rule, the observer or a power
// cut should see.
std::unique_ptr<FileSystem> FaultyFileSystem::ForAnotherThread() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::unique_ptr<FileSystem> base = base_.ForAnotherThread();
  if (base == nullptr) return nullptr;
  std::vector<std::string> refused;
  bool refuse_all = (observer_ != nullptr && !threads_read_beside_observer_) || cut_at_ != 0;
  for (const FaultRule& rule : rules_) {
    refuse_all = refuse_all || rule.path_part.empty();
    refused.push_back(rule.path_part);
  }
  return std::make_unique<RefusingReader>(std::move(base), std::move(refused), refuse_all);
}

void FaultyFileSystem::AddFault(const FaultRule& rule) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  rules_.push_back(rule);
  // Counts the matches of the rule at the same index, so both vectors must grow and be cleared
  // together.
  matches_.push_back(0);
}

void FaultyFileSystem::ClearFaults() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  rules_.clear();
  matches_.clear();
}

// Counts failures made by rules only; the EIO of a cut power is returned before any fault is
// counted.
int64_t FaultyFileSystem::faults_injected() const {
  int64_t total = 0;
  for (const int64_t n : faults_by_op_) total += n;
  return total;
}

// The caller holds mutex_. A call is counted before its fate is decided, so failed calls take
// numbers too.
int FaultyFileSystem::Enter(const FsCall& call_in, bool* partial) {
  FsCall call = call_in;
  call.number = ++calls_;
  ++calls_by_op_[static_cast<size_t>(call.op)];
  // With the cut at call 5, calls 1 to 4 go ahead and call 5 is the first to fail. The flag then
  // stays set until DropVolatileState clears it.
  if (cut_at_ > 0 && calls_ >= cut_at_) power_cut_ = true;
  if (power_cut_) return EIO;
  // Runs with the lock held; the mutex is recursive, so an observer may call this file system from
  // the same thread. The rules are read afterwards, so a fault it adds can already strike this
  // call.
  if (observer_) observer_(call);
  for (size_t i = 0; i < rules_.size(); ++i) {
    const FaultRule& rule = rules_[i];
    if (rule.op != call.op) continue;
    if (rule.call_number != 0 && rule.call_number != call.number) continue;
    // A rename matches by its source or its target; for other calls `to` is empty.
    if (!rule.path_part.empty() && call.path.find(rule.path_part) == std::string::npos &&
        call.to.find(rule.path_part) == std::string::npos) {
      continue;
    }
    if (call.op == FsOp::kOpen && !rule.any_kind && rule.kind != call.kind) continue;
    // The first rule to strike ends the loop, so the rules after it do not count this call. With
    // nth = 2, the second match fails and the third goes ahead, unless the rule is sticky, when
    // the third fails too.
    const int n = ++matches_[i];
    if (n == rule.nth || (rule.sticky && n > rule.nth)) {
      ++faults_by_op_[static_cast<size_t>(call.op)];
      if (partial != nullptr) *partial = rule.partial;
      return rule.err;
    }
  }
  return 0;
}

// Gives the spellings of one path a single key: "a/b/../c/" and "a/c" both become "a/c" under the
// current directory. It works on the text alone, so a symbolic link and its target remain two
// names.
std::string FaultyFileSystem::Normal(const std::string& path) const {
  std::string n = std::filesystem::absolute(path.empty() ? "." : path).lexically_normal().string();
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  return n;
}

int FaultyFileSystem::InodeAt(const std::string& normal) const {
  const auto it = current_.find(normal);
  return it == current_.end() ? -1 : it->second;
}

// Returns an empty string for an empty file and for a failed size or read alike; a short read
// gives the bytes it got.
std::string FaultyFileSystem::ReadAll(FileHandle& handle) {
  std::string content;
  const int64_t size = handle.Size();
  if (size <= 0) return content;
  content.resize(static_cast<size_t>(size));
  const int64_t n = handle.ReadAt(0, content.data(), content.size());
  if (n < 0) return {};
  content.resize(static_cast<size_t>(n));
  return content;
}

void FaultyFileSystem::Snapshot(int inode, const std::string& normal) {
  std::unique_ptr<FileHandle> handle;
  inodes_[inode].durable = base_.Open(normal, OpenKind::kReadOnly, &handle) == 0 ? ReadAll(*handle) : "";
  if (handle) handle->Close();
  inodes_[inode].snapshotted = true;
}

// The first sight of a name settles what was there before the run, so it must happen before the
// base changes anything. An absent file is left in known_ without a durable name, which later
// marks it for removal.
void FaultyFileSystem::Register(const std::string& normal, bool snapshot) {
  if (known_.insert(normal).second) {
    FileInfo info;
    if (base_.Stat(normal, &info) != 0) return;  // absent before the run: nothing durable
    if (!info.is_regular) {
      untracked_.insert(normal);  // devices and directories are no concern of the model
      return;
    }
    const int inode = static_cast<int>(inodes_.size());
    inodes_.emplace_back();
    current_[normal] = inode;
    durable_[normal] = inode;
  }
  const int inode = InodeAt(normal);
  // Content already saved is kept, since it may come from a later sync than the start of the run.
  if (snapshot && inode >= 0 && !inodes_[inode].snapshotted) Snapshot(inode, normal);
}

// Saves the durable content once, at the first change; later writes must not replace it with bytes
// that were never synced.
void FaultyFileSystem::BeforeChange(int inode, FileHandle& base_handle) {
  if (inode < 0 || inodes_[inode].snapshotted) return;
  inodes_[inode].durable = ReadAll(base_handle);
  inodes_[inode].snapshotted = true;
}

void FaultyFileSystem::AfterSync(int inode, FileHandle& base_handle) {
  if (inode < 0) return;
  // A handle opened for writing only cannot be read back; the file is then
  // read by a name it has now.
  std::string content;
  bool read = false;
  if (const int64_t size = base_handle.Size(); size >= 0) {
    content.resize(static_cast<size_t>(size));
    const int64_t n = base_handle.ReadAt(0, content.data(), content.size());
    read = n == size;
  }
  if (!read) {
    // Any one current name will do, so the search ends at the first. A file removed since has
    // none, and its saved content then stays as it was.
    for (const auto& [name, id] : current_) {
      if (id != inode) continue;
      std::unique_ptr<FileHandle> handle;
      if (base_.Open(name, OpenKind::kReadOnly, &handle) == 0) {
        content = ReadAll(*handle);
        handle->Close();
        read = true;
      }
      break;
    }
  }
  if (!read) return;
  inodes_[inode].durable = std::move(content);
  inodes_[inode].snapshotted = true;
}

int FaultyFileSystem::Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  FsCall call{FsOp::kOpen, path, {}};
  call.kind = kind;
  if (const int err = Enter(call)) return err;
  const std::string normal = Normal(path);
  const bool writing = kind != OpenKind::kReadOnly;
  // Before the base's open, which may create the file or empty it. Truncation destroys the old
  // content at once, so it is saved here; for the other writing kinds BeforeChange saves it at the
  // first write.
  if (writing) Register(normal, kind == OpenKind::kWriteCreateTruncate);
  std::unique_ptr<FileHandle> base_handle;
  if (const int err = base_.Open(path, kind, &base_handle); err != 0) return err;
  int inode = untracked_.count(normal) != 0 ? -1 : InodeAt(normal);
  if (writing && inode < 0 && untracked_.count(normal) == 0) {
    // Created by this open: its data is durable (empty) but its name is not
    // until the directory is synced.
    inode = static_cast<int>(inodes_.size());
    inodes_.push_back(Inode{true, ""});
    current_[normal] = inode;
  }
  *out = std::make_unique<FaultyFileHandle>(*this, std::move(base_handle), path, inode);
  return 0;
}

int FaultyFileSystem::Remove(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const int err = Enter(FsCall{FsOp::kRemove, path, {}})) return err;
  const std::string normal = Normal(path);
  // The content is saved while the file can still be read, because undoing the removal means
  // writing it again. Only current_ loses the name below; durable_ keeps it until the directory is
  // synced.
  Register(normal, true);
  if (const int err = base_.Remove(path); err != 0) return err;
  current_.erase(normal);
  return 0;
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const int err = Enter(FsCall{FsOp::kRename, from, to})) return err;
  const std::string source = Normal(from);
  const std::string target = Normal(to);
  // Both contents are saved, since undoing the rename restores source and target. With a as inode
  // 0 and b as inode 1, renaming a to b leaves b:0 in current_ but a:0 and b:1 in durable_;
  // syncing their directory makes that b:0 alone.
  Register(source, true);
  Register(target, true);
  if (const int err = base_.Rename(from, to); err != 0) return err;
  if (const auto it = current_.find(source); it != current_.end()) {
    current_[target] = it->second;
    current_.erase(it);
  } else {
    // The source has no inode in the model, so the target's old one no longer stands under that
    // name.
    current_.erase(target);
  }
  return 0;
}

int FaultyFileSystem::SyncDirectory(const std::string& dir) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const int err = Enter(FsCall{FsOp::kSyncDirectory, dir, {}})) return err;
  if (const int err = base_.SyncDirectory(dir); err != 0) return err;
  const std::filesystem::path synced = Normal(dir);
  for (const std::string& name : known_) {
    // Only names directly in the synced directory become durable, so a rename between two
    // directories needs both synced. File contents are not touched here: a new name can be durable
    // while its data is not.
    if (std::filesystem::path(name).parent_path() != synced) continue;
    if (const auto it = current_.find(name); it != current_.end()) {
      durable_[name] = it->second;
    } else {
      durable_.erase(name);
    }
  }
  return 0;
}

int FaultyFileSystem::List(const std::string& dir, std::vector<std::string>* names) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const int err = Enter(FsCall{FsOp::kList, dir, {}})) return err;
  return base_.List(dir, names);
}

int FaultyFileSystem::Stat(const std::string& path, FileInfo* info) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const int err = Enter(FsCall{FsOp::kStat, path, {}})) return err;
  return base_.Stat(path, info);
}

int FaultyFileSystem::StatIdentity(const std::string& path, FileInfo* info) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const int err = Enter(FsCall{FsOp::kStat, path, {}})) return err;
  return base_.StatIdentity(path, info);
}

int FaultyFileSystem::StatNoFollow(const std::string& path, FileInfo* info) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const int err = Enter(FsCall{FsOp::kStat, path, {}})) return err;
  return base_.StatNoFollow(path, info);
}

int FaultyFileSystem::LockDirectory(const std::string& dir, LockKind kind, int64_t* wait_ms,
                                    std::unique_ptr<DirectoryLock>* out) {
  {
    // Not held while waiting for the lock.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (const int err = Enter(FsCall{FsOp::kLock, dir, {}})) return err;
  }
  if (lock_wait_limit_ms_ < 0 || *wait_ms <= lock_wait_limit_ms_) return base_.LockDirectory(dir, kind, wait_ms, out);
  // The cut wait is taken off the whole, as a wait of the whole would be.
  int64_t cut = lock_wait_limit_ms_;
  // With 60000 ms to wait and a limit of 100, a base that leaves 30 of the 100 has used 70, so the
  // caller is left with 59930.
  const int err = base_.LockDirectory(dir, kind, &cut, out);
  *wait_ms -= lock_wait_limit_ms_ - cut;
  return err;
}

// Needs page_loss_ set. One draw picks the length and one more is made for each page, all from the
// same generator, so changing their number or order changes what a seed gives.
std::string FaultyFileSystem::SomePagesOf(const std::string& durable, const std::string& now) {
  std::mt19937& rng = *page_loss_;
  const auto coin = [&] { return std::uniform_int_distribution<int>(0, 1)(rng) == 1; };
  const size_t length = coin() ? now.size() : durable.size();
  std::string out(length, '\0');
  for (size_t at = 0; at < length; at += kPageSize) {
    const bool kept = coin();
    const std::string& first = kept ? now : durable;
    const std::string& second = kept ? durable : now;
    for (size_t i = at; i < std::min(length, at + kPageSize); ++i) {
      // Where the chosen version is too short, the other fills in. With 5000 durable bytes, 9000
      // now and the longer length drawn, a lost second page takes bytes 4096 to 4999 from the
      // durable content and 5000 to 8191 from the new.
      out[i] = i < first.size() ? first[i] : i < second.size() ? second[i] : '\0';
    }
  }
  return out;
}

std::string FaultyFileSystem::FinalTarget(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (Enter(FsCall{FsOp::kFinalTarget, path, {}}) != 0) return path;
  return base_.FinalTarget(path);
}

// Works through the base directly, so the cut power does not stop it.
void FaultyFileSystem::DropVolatileState() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const std::string& name : known_) {
    if (untracked_.count(name) != 0) continue;
    FileInfo info;
    const bool exists = base_.Stat(name, &info) == 0 && info.is_regular;
    const auto durable = durable_.find(name);
    if (durable == durable_.end()) {
      // The name was created or renamed into place and its directory not synced since, so the loss
      // takes it away.
      if (exists) base_.Remove(name);
      continue;
    }
    const Inode& inode = inodes_[durable->second];
    // A file never changed, moved or removed is still there as it was.
    if (!inode.snapshotted) continue;
    std::string content = inode.durable;
    // Pages are mixed only while the name still leads to the same inode; after a rename over it,
    // the bytes there belong to another file, and the saved content is restored whole.
    if (page_loss_ && exists && InodeAt(name) == durable->second) {
      std::unique_ptr<FileHandle> now;
      if (base_.Open(name, OpenKind::kReadOnly, &now) == 0) {
        content = SomePagesOf(inode.durable, ReadAll(*now));
        now->Close();
      }
    }
    std::unique_ptr<FileHandle> handle;
    if (base_.Open(name, OpenKind::kWriteCreateTruncate, &handle) != 0) continue;
    handle->WriteAt(0, content.data(), content.size());
    handle->Close();
  }
  // The next call starts a new model in which the files as they now stand count as durable. Inode
  // indexes in handles still open would point into the emptied vector. Rules, observer and call
  // counts stay, so numbering goes on from where it was.
  inodes_.clear();
  known_.clear();
  untracked_.clear();
  current_.clear();
  durable_.clear();
  power_cut_ = false;
  cut_at_ = 0;
}

}  // namespace tarvex
