/*
 * Supplies the table of special-file cases a test loops over and makes the node for a row's type.
 * The maker knows nothing of links: for a through_link row the caller places the link itself.
 */
#include "testing/non_regular_file.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

namespace tarvex {

const std::vector<NonRegularFileCase>& NonRegularFileCases() {
  using std::filesystem::file_type;
  static const std::vector<NonRegularFileCase> cases = {
      {"FIFO", file_type::fifo, false},
      {"link to a FIFO", file_type::fifo, true},
      {"socket", file_type::socket, false},
      {"character device", file_type::character, false},
      {"link to a character device", file_type::character, true},
  };
  return cases;
}

bool MakeNonRegularFile(const std::string& path, std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::fifo:
      return mkfifo(path.c_str(), 0666) == 0;
    case std::filesystem::file_type::character:
      return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case std::filesystem::file_type::socket: {
      // The name stays once the socket is closed.
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The strict bound leaves room for the terminating zero that the zeroed address supplies:
      // with a 108-byte sun_path, 107 characters is the longest path taken.
      if (path.size() >= sizeof(address.sun_path)) return false;
      std::copy(path.begin(), path.end(), address.sun_path);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return false;
      // bind is what creates the name in the file system, and it fails when the path already
      // exists.
      const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
      close(fd);
      return bound;
    }
    default:
      return false;
  }
}

}  // namespace tarvex
