// A forwarding wrapper over a FileSystem (normally the real PosixFileSystem)
// for the reliability tests. It can
//  - fail the Nth call that matches a rule (operation, part of the path) with
//    a chosen errno, once or from then on, a write optionally after writing
//    half its bytes, as a full disk does;
//  - show every call to an observer before it is carried out, so a test can
//    play the host between two calls of the program;
//  - count the calls and the faults injected, per operation;
//  - give threads that read beside the run a file system of their own that
//    opens through the base's own, but refuses (with EAGAIN) every path a
//    rule could match, and every path at all while an observer watches or a
//    power cut is planned, so that those calls are left to the run itself;
//  - model a power loss: it remembers what a run has not made durable (file
//    data not synced; creations, renames and removals whose directory was
//    not synced), cuts the power at a chosen call (that call and every later
//    one fail with EIO) and then undoes on the real files whatever a power
//    loss at that moment could have lost: each file's unsynced changes as a
//    whole, or, when asked, each 4 KiB page of them kept or lost at random,
//    as a disk that writes back some dirty pages before the loss;
//  - let the run sync its files on a thread beside its own, when asked
//    (else every sync is made on the run's thread, so that the order of the
//    calls, and so their numbers, are the same in every run). Every call is
//    made under one lock, so the calls of the two threads never interleave
//    within one.
// Covered by faulty_file_system_test.cc.
#ifndef TARVEX_TESTING_FAULTY_FILE_SYSTEM_H_
#define TARVEX_TESTING_FAULTY_FILE_SYSTEM_H_

#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarvex {

enum class FsOp {
  kOpen,
  kRead,
  kWrite,
  kSize,
  kSync,
  kSetMode,
  kClose,
  kRemove,
  kRename,
  kSyncDirectory,
  kList,
  kStat,
  kFinalTarget,
  kIdentity,
  kLock,
  kSetOwner,
  kMode,
};
inline constexpr size_t kFsOpCount = 17;
const char* FsOpName(FsOp op);

// One call as the observer sees it, before it is carried out. `path` is the
// path the program passed (for handle calls, the path the handle was opened
// by; for a rename, its source, with `to` its target).
struct FsCall {
  FsOp op;
  std::string path;
  std::string to;
  OpenKind kind = OpenKind::kReadOnly;  // opens only
  uint64_t offset = 0;                  // reads and writes
  size_t size = 0;
  int64_t number = 0;  // 1-based count of all calls so far
};

struct FaultRule {
  FsOp op;
  std::string path_part;  // the call's path contains it; empty matches any path
  int nth = 1;            // the nth matching call (1-based) fails
  int err = EIO;
  bool sticky = false;    // and so does every matching call after it
  bool partial = false;   // a failing write writes the first half of its bytes first
  // Opens only: unless `any_kind`, only opens of `kind` match.
  bool any_kind = true;
  OpenKind kind = OpenKind::kReadOnly;
  int64_t call_number = 0;  // when set, only the call with this number (FsCall::number) matches
};

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& base);
  ~FaultyFileSystem() override;

  void AddFault(const FaultRule& rule);
  void ClearFaults();
  void SetObserver(std::function<void(const FsCall&)> observer) { observer_ = std::move(observer); }
  // Threads that read beside the run then open texts while an observer
  // watches (still refusing the paths of rules): for a host played between
  // the run's own calls, with the threads at work as in a real run.
  void LetThreadsReadBesideTheObserver() { threads_read_beside_observer_ = true; }

  int64_t calls() const { return calls_; }
  int64_t calls(FsOp op) const { return calls_by_op_[static_cast<size_t>(op)]; }
  int64_t faults_injected() const;
  int64_t faults_injected(FsOp op) const { return faults_by_op_[static_cast<size_t>(op)]; }

  // Power loss. Durability tracking starts with the first call; files that
  // exist before it count as durable as they are.
  //
  // From call `n` on (1-based), every call fails with EIO and changes
  // nothing; 0 never cuts.
  void CutPowerAtCall(int64_t n) { cut_at_ = n; }
  bool power_is_cut() const { return power_cut_; }
  // Brings the real files to what survives the loss: each file the run
  // touched gets the content it had when last synced (its content before
  // the run if never), files whose creation was never made durable by a
  // directory sync are removed, and renames and removals whose directory
  // was not synced are undone. Call it after the run, with every handle
  // closed.
  void DropVolatileState();
  // From then on DropVolatileState keeps or loses each 4 KiB page of a
  // file's unsynced changes at random (seeded), the file's length too,
  // where the file under its name is still the one whose changes they are.
  void LoseUnsyncedPagesAtRandom(uint32_t seed) { page_loss_.emplace(seed); }
  static constexpr size_t kPageSize = 4096;

  // The run's syncs may then run on a thread of the file layer beside the
  // run's own (FileSystem::SyncsBeside), where the base file system allows
  // it.
  void LetSyncsRunBeside() { syncs_beside_ = true; }

  // FileSystem.
  int Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& dir) override;
  int List(const std::string& dir, std::vector<std::string>* names) override;
  int Stat(const std::string& path, FileInfo* info) override;
  // A stat too, as rules and the observer see it.
  int StatNoFollow(const std::string& path, FileInfo* info) override;
  // A stat too.
  int StatIdentity(const std::string& path, FileInfo* info) override;
  std::string FinalTarget(const std::string& path) override;
  // Passed through, never failed: none changes a file.
  int RandomBytes(unsigned char* out, size_t size) override { return base_.RandomBytes(out, size); }
  int ChangeDirectory(const std::string& dir) override { return base_.ChangeDirectory(dir); }
  int CurrentDirectory(std::string* out) override { return base_.CurrentDirectory(out); }
  int CheckWritable(const std::string& path) override { return base_.CheckWritable(path); }
  // The wait is cut to the most set by LimitLockWait, so that a test of a
  // run that gives up need not wait a minute.
  int LockDirectory(const std::string& dir, LockKind kind, int64_t* wait_ms,
                    std::unique_ptr<DirectoryLock>* out) override;
  void LimitLockWait(int64_t most_ms) { lock_wait_limit_ms_ = most_ms; }
  int LookUpName(const std::string& path) override { return base_.LookUpName(path); }
  std::unique_ptr<FileSystem> ForAnotherThread() override;
  bool SyncsBeside() override { return syncs_beside_ && base_.SyncsBeside(); }

 private:
  friend class FaultyFileHandle;

  // A file as the power model knows it, whatever names it has had.
  struct Inode {
    bool snapshotted = false;  // `durable` holds its durable content
    std::string durable;
  };

  // Counts the call, shows it to the observer and decides its fate: 0 to
  // carry it out, else the errno to fail it with (`*partial` for a write
  // that is to write half first).
  int Enter(const FsCall& call, bool* partial = nullptr);

  std::string Normal(const std::string& path) const;
  // Makes `normal` known to the power model, reading its content when
  // `snapshot` is set.
  void Register(const std::string& normal, bool snapshot);
  void Snapshot(int inode, const std::string& normal);
  int InodeAt(const std::string& normal) const;
  // Through the handle, before its file changes.
  void BeforeChange(int inode, FileHandle& base_handle);
  void AfterSync(int inode, FileHandle& base_handle);
  static std::string ReadAll(FileHandle& handle);
  // `durable` with each page of `now` that differs from it taken instead at
  // random, and the length of either.
  std::string SomePagesOf(const std::string& durable, const std::string& now);

  FileSystem& base_;
  // Held for every call, the base's call within it, and every change of the
  // state below (a sync from another thread beside the run's calls).
  std::recursive_mutex mutex_;
  bool syncs_beside_ = false;
  std::optional<std::mt19937> page_loss_;
  std::vector<FaultRule> rules_;
  std::vector<int> matches_;
  std::function<void(const FsCall&)> observer_;
  int64_t calls_ = 0;
  std::array<int64_t, kFsOpCount> calls_by_op_{};
  std::array<int64_t, kFsOpCount> faults_by_op_{};
  int64_t cut_at_ = 0;
  bool power_cut_ = false;
  int64_t lock_wait_limit_ms_ = -1;  // none
  bool threads_read_beside_observer_ = false;

  std::vector<Inode> inodes_;
  std::set<std::string> known_;
  std::set<std::string> untracked_;  // not regular files: never restored or removed
  std::map<std::string, int> current_;  // name -> inode, as the files stand
  std::map<std::string, int> durable_;  // name -> inode, as a power loss leaves them
};

}  // namespace tarvex

#endif  // TARVEX_TESTING_FAULTY_FILE_SYSTEM_H_
