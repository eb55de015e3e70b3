#include "run/run_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <tuple>

#include "config/host_params.h"
#include "files/files.h"
#include "platform/path.h"
#include "rules/run_error.h"
#include "rules/shown_text.h"

namespace tarvex {
namespace {

// A directory of the board, as it is locked and as the lines name it.
struct BoardDirectory {
  std::string path;
  std::string shown;
  FileIdentity identity;
  int stat_error = 0;  // the directory could not be looked at: its lock is refused
};

// The program directory and the index's directory as PARMS.BB names them,
// found as a run finds them; none when PARMS.BB cannot be read, which the
// run then reports itself.
std::vector<std::string> DirectoriesNamedInHostParams(FileSystem& fs) {
  Files files(fs);
  HostParams params;
  try {
    ReadHostParams(files.OpenForReading(kMainChannel, "PARMS.BB"), params);
    files.CloseAll();
  } catch (const RunError&) {
    return {};
  } catch (const std::length_error&) {
    return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
  std::vector<std::string> found;
  for (const std::string& file : {params.program_directory + "BADWORD.LST", params.index_path}) {
    std::string dir;
    if (files.FindDirectory(file, &dir)) found.push_back(dir);
  }
  return found;
}

// `path` named from `base`, an absolute directory: itself when absolute,
// else joined to `base` without its "." components ("./tarvex" is
// "/srv/bbs/tarvex").
std::string FromDirectory(const std::string& base, const std::string& path) {
  if (path.starts_with('/')) return path;
  std::string joined = base;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") joined = JoinPath(joined, part);
    start = end + 1;
  }
  return joined;
}

// The lines name each directory by its absolute path, from the directory
// the run is in as the system resolved it: the same name for the same
// directory in every job, whatever -C said ("." in one, "/srv/bbs" in
// another). `directory` (the -C word, or ".") stands in when the system
// cannot tell.
std::vector<BoardDirectory> BoardDirectories(FileSystem& fs, const std::string& directory) {
  std::string here;
  if (fs.CurrentDirectory(&here) != 0) here = directory.empty() ? "." : directory;
  std::vector<BoardDirectory> board;
  auto add = [&fs, &board](const std::string& path, const std::string& shown) {
    FileInfo info;
    const int err = fs.Stat(path, &info);
    if (err == ENOENT || err == ENOTDIR) return;
    for (const BoardDirectory& known : board) {
      if (err == 0 && known.stat_error == 0 && known.identity == info.identity) return;
    }
    board.push_back({path, shown, info.identity, err});
  };
  add(".", Escaped(here));
  for (const std::string& dir : DirectoriesNamedInHostParams(fs)) add(dir, Escaped(FromDirectory(here, dir)));
  // One order for every run, whatever each directory is to it.
  std::sort(board.begin(), board.end(), [](const BoardDirectory& a, const BoardDirectory& b) {
    return std::tie(a.identity.device, a.identity.inode) < std::tie(b.identity.device, b.identity.inode);
  });
  return board;
}

}  // namespace

bool TakeRunLocks(Platform& platform, LockKind kind, const std::string& directory,
                  std::vector<std::unique_ptr<DirectoryLock>>* locks, std::string* given_up) {
  const std::string seconds = std::to_string(kRunLockWaitMs / 1000);
  int64_t wait_left_ms = kRunLockWaitMs;
  bool waiting_said = false;
  bool refusal_said = false;
  for (const BoardDirectory& dir : BoardDirectories(platform.fs, directory)) {
    std::unique_ptr<DirectoryLock> lock;
    int64_t no_wait = 0;
    int err = dir.stat_error != 0 ? dir.stat_error : platform.fs.LockDirectory(dir.path, kind, &no_wait, &lock);
    if (err == EWOULDBLOCK) {
      // Said once: the wait is one wait, however many directories it spans.
      // Only to someone watching: a wait that ends well is no news in a
      // log, and cron would mail it.
      if (!waiting_said && platform.console.ErrorIsTerminal()) {
        platform.console.WriteError("tarvex: " + dir.shown +
                                    ": another run of tarvex is at work in this directory; waiting for it (" + seconds +
                                    " seconds at most)\n");
      }
      waiting_said = true;
      err = platform.fs.LockDirectory(dir.path, kind, &wait_left_ms, &lock);
      if (err == EWOULDBLOCK) {
        *given_up = dir.shown + ": the other run still holds this directory after " + seconds +
                    " seconds; giving up without touching anything";
        return false;
      }
    }
    if (err != 0) {
      // A file system that takes no lock refuses each directory on it alike.
      if (!refusal_said) {
        platform.console.WriteError("tarvex: " + dir.shown + ": cannot lock this directory against another run: " +
                                    std::strerror(err) + "; going on without the lock\n");
      }
      refusal_said = true;
      continue;
    }
    locks->push_back(std::move(lock));
  }
  return true;
}

}  // namespace tarvex
