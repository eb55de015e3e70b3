// The program's file layer: files opened under channel numbers by the path
// the program formed, in the modes it uses (reading, appending, random
// access), with close-all, length, delete and the crash-safe
// replacement of a whole file. Every path a run opens is case-resolved here
// (--check resolves the text path it shows with a resolver of its own), and
// the system errors of opening, writing and removing become run-time errors
// here; those of reading a text do in the text reader (text_reader.cc).
// Covered by files_test.cc.
#ifndef TARVEX_FILES_FILES_H_
#define TARVEX_FILES_FILES_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/path_resolver.h"
#include "files/sync_beside.h"
#include "files/text_reader.h"
#include "platform/platform.h"
#include "rules/run_error.h"

namespace tarvex {

// The channels the program opens its files under.
constexpr int kMainChannel = 1;    // PARMS.BB, configuration files, BADWORD.LST, the index
constexpr int kTextChannel = 2;    // a message text
constexpr int kReportChannel = 5;  // HOLD.OUT

class Files {
 public:
  static constexpr int kChannels = 8;

  explicit Files(FileSystem& fs) : fs_(fs), resolver_(fs) {}
  ~Files();

  // Opening closes whatever the channel held. Each raises the run-time error
  // of its failure: 53 for a missing file (76 when its directory is
  // missing), 75 for a file that may not be opened, and so on.
  TextReader& OpenForReading(int channel, const std::string& path);
  // Writing goes to the end, or over a trailing run of Ctrl-Z bytes that
  // begins within the last 128 bytes; the file is never shortened.
  void OpenForAppending(int channel, const std::string& path);
  // Read-write, created empty when missing; read-only when only reading is
  // allowed (a write is then error 75).
  void OpenForRandomAccess(int channel, const std::string& path);
  // Like appending (created empty when missing, needs write access), but the
  // channel is then read: a message text's existence check and its reading
  // share one open. With `missing_at`, the file has just been found missing
  // under every letter case of its name (by a thread searching texts ahead
  // of the walk), and `*missing_at` is the path resolution gives such a
  // name: it is created there without being looked for again (one that has
  // appeared there since is opened as it stands).
  void OpenForAppendAndRead(int channel, const std::string& path, const std::string* missing_at = nullptr);
  // Reading and writing at offsets, as appending needs, of a file that may
  // be missing: false when it is not there (where 53 would be raised),
  // nothing opened. Every other failure is raised: 76 when its directory is
  // missing, 75 when it may not be written, and so on.
  bool OpenForUpdateIfPresent(int channel, const std::string& path);
  // The same for a file that must be a regular file, at the end of its link
  // or not: a device, a FIFO or a socket under the name is 75 ("cannot
  // append to what is not a regular file"), nothing left open. A directory
  // is 75 as its open says.
  bool OpenRegularForUpdateIfPresent(int channel, const std::string& path);
  // Likewise, with writing going where appending writes (see
  // OpenForAppending), and its open's failures raised as appending's.
  bool OpenRegularForAppendingIfPresent(int channel, const std::string& path);

  void Write(int channel, std::string_view bytes);
  uint64_t Length(int channel);
  // Every byte of the file; error 7 for a file longer than the process can
  // hold (1 GiB or more in a 32-bit one: the most a string holds there).
  std::string ReadWhole(int channel);
  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  size_t ReadAt(int channel, uint64_t offset, char* buf, size_t size);
  void WriteAt(int channel, uint64_t offset, std::string_view bytes);
  // Makes what was written durable; for a file this channel's open created,
  // its name in its directory too.
  void Sync(int channel);
  // Sync in two steps, so that the caller may go on writing meanwhile:
  // StartSync sets the sync going on a thread beside the caller's where the
  // file system lets one run there (else it syncs at once), and FinishSync
  // waits for it to return and raises its failure as Sync does. What was
  // written before StartSync is durable once FinishSync returns; what is
  // written in between may or may not be. Until FinishSync the channel
  // keeps its file: closing or opening the channel first waits for the
  // sync. FinishSync without a sync started does nothing. With `beside`
  // false the sync is made at once, for a caller that would only wait.
  void StartSync(int channel, bool beside = true);
  // Whether the sync started on `channel` has returned (FinishSync would
  // not wait); true when none was started.
  bool SyncReturned(int channel);
  void FinishSync(int channel);
  bool IsReadOnly(int channel);
  // Whether the open of `channel` made the file, until a sync of it.
  bool Created(int channel) { return Get(channel).created; }
  // The length of the file at the path `channel` was opened by, when that
  // file is still the one open (the same device and inode); nothing once
  // another file has been put in its place, or none is there. The path is
  // looked at last, in one call, so that a change made up to that moment
  // shows in the answer; the open file's identity is taken once per open,
  // since an open file stays the file it is.
  std::optional<uint64_t> LengthIfStillAtItsPath(int channel);

  void Close(int channel);  // a channel that is not open: nothing happens
  void CloseAll();          // closes every channel; then raises the first failure

  void Delete(const std::string& path);  // 53 when missing

  // Makes `content` the whole content of the file `path` so that a crash
  // leaves either the old or the new content: a temporary file beside it is
  // created exclusively, given the owner, group and permission bits of the
  // file it replaces (of the file `like` names, when given; a file new to
  // the directory gets the directory's owner and group, as a created file
  // does; the group alone where the owner may not be given), written, made
  // durable and renamed over it, and the directory is synced. The
  // temporary's name carries random characters; the temporaries a stopped
  // run left beside the file are removed first. Only a regular file is
  // replaced: anything else under the name
  // or at the end of its link (a device, a FIFO, a socket), or a file that
  // may not be written, fails with 75 and stays as it is. The temporary's
  // name must still be the file just written when it is renamed (another
  // file or a link swapped in under it, even one that leads to the file
  // written, is 75, the name removed).
  // On any failure the old file stays whole and the temporary is removed.
  void ReplaceWhole(const std::string& path, std::string_view content, const std::string& like = {});

  // The path of the file `formed` names as found on disk, or `formed` where
  // nothing is found; never fails.
  std::string FoundPath(const std::string& formed) { return resolver_.Resolve(formed); }

  const PathResolver& resolver() const { return resolver_; }
  // The path a file formed as `formed` is first opened under (see
  // PathResolver::Guess); no system call for its last component.
  void Guess(const std::string& formed, std::string* actual, bool* check_as_written = nullptr) {
    resolver_.Guess(formed, actual, check_as_written);
  }
  // See PathResolver::FindDirectory.
  bool FindDirectory(const std::string& formed, std::string* dir) { return resolver_.FindDirectory(formed, dir); }
  // See FileSystem::ForAnotherThread.
  std::unique_ptr<FileSystem> FileSystemForAnotherThread() { return fs_.ForAnotherThread(); }
  // See PathResolver::ExpectLookupsBeside.
  void ExpectLookupsBeside(const std::string& path, int64_t count) { resolver_.ExpectLookupsBeside(path, count); }

 private:
  struct Channel {
    std::string path;    // as formed
    std::string actual;  // as opened
    std::unique_ptr<FileHandle> handle;
    std::unique_ptr<TextReader> reader;
    uint64_t write_pos = 0;
    bool read_only = false;
    int write_refusal = 0;  // why a file opened for random access may only be read
    bool created = false;   // by its open, and its directory not synced since
    std::optional<FileIdentity> identity;  // of the file open, once asked
    std::shared_ptr<SyncJob> sync;         // started beside, not yet finished
    int sync_err = 0;                      // of a sync done at once by StartSync
    bool sync_started = false;
  };

  Channel& Open(int channel, const std::string& path, OpenKind kind, const char* action,
                const std::string* missing_at = nullptr);
  // Open, answering a failure with nullptr and the error in `*failure`
  // instead of raising it.
  Channel* TryOpen(int channel, const std::string& path, OpenKind kind, const char* action, RunError* failure,
                   const std::string* missing_at = nullptr);
  // The channel opened for reading and writing, or nullptr when the file is
  // missing; anything but a regular file is raised as such.
  Channel* OpenRegularIfPresent(int channel, const std::string& path, const char* action);
  // `*created` tells whether the open made the file.
  int OpenResolved(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* handle, std::string* actual,
                   bool* created);
  // Creates `actual`, found missing, for a creating `kind`.
  int CreateAt(const std::string& actual, OpenKind kind, std::unique_ptr<FileHandle>* handle, bool* created);
  // After a lower-case guess: the name as formed is not there (so the guess
  // may be opened). A failed look counts as there: the full resolution
  // decides.
  bool AsWrittenIsMissing(const std::string& formed, const std::string* lower_guess);
  Channel& Get(int channel);
  // The run-time error of a failed system call, `action` saying what was
  // being done; Fail raises it.
  RunError FailureOf(int err, const std::string& formed, const std::string& actual, FileAccess access,
                     const char* action);
  [[noreturn]] void Fail(int err, const std::string& formed, const std::string& actual, FileAccess access,
                         const char* action);
  [[noreturn]] static void FailOnChannel(int err, const Channel& c, FileAccess access, const char* action);
  static uint64_t AppendPosition(FileHandle& handle, uint64_t length);
  // A name beside `target` for its replacement's temporary, with random
  // characters no other writer can predict; 0 or errno.
  int NewTemporaryName(const std::string& target, std::string* temporary);
  // Removes the temporaries of earlier replacements of `target` that a
  // stopped run left behind.
  void RemoveLeftoverTemporaries(const std::string& target);
  // 0 while the name `temporary` is the regular file `written` itself (no
  // link to it), kTemporaryReplaced when something else has the name or
  // none does; else the errno of the look.
  int TemporaryIsStill(const std::string& temporary, const FileIdentity& written);
  static constexpr int kTemporaryReplaced = -1;
  // A file just created takes the owner and group of its directory where
  // the system lets the run give them (as root), else the group alone
  // where the user belongs to it, and the group's write bit when the
  // directory's group may write: a run as root, or as a sysop in the
  // host's group, in the host's tree must leave files that the host's own
  // runs may write.
  void GiveOwnerOfDirectory(FileHandle& handle, const std::string& actual);

  // Waits for a sync started beside on `c`, keeping its errno for
  // FinishSync.
  static void AwaitSyncBeside(Channel& c);

  FileSystem& fs_;
  PathResolver resolver_;
  std::array<Channel, kChannels> channels_;
  // Started at the first sync that may run beside; destroyed (its syncs
  // returned) before the channels close.
  std::unique_ptr<SyncBeside> sync_beside_;
  std::string actual_path_;  // of the last open, its storage reused
  std::string as_written_path_;  // likewise
  // The directory whose owner created files took last, and its owner: the
  // message texts a run creates are mostly in one.
  std::string owner_directory_;
  FileInfo owner_directory_info_;
  bool owner_directory_known_ = false;
};

// Whether the directory entry `entry` is a temporary of a replacement of the
// file `file_name` beside it: "NAME.tarvex-tmp." and eight random
// characters, or "NAME.tarvex-tmp" as older versions named it.
bool IsTemporaryName(std::string_view entry, std::string_view file_name);

}  // namespace tarvex

#endif  // TARVEX_FILES_FILES_H_
