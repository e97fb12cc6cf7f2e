#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix_io.h"
#include "platform/posix_platform.h"

namespace veltor {

bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReplaceFile(const std::string& path, const std::string& bytes) {
  // The name of a staged desktop entry or MIME package must not end like
  // one: the desktop's scanners would take it up half written.
  std::string error;
  const std::string staged =
      StageFile(DefaultPosixEnv(), path, std::vector<uint8_t>(bytes.begin(), bytes.end()), &error,
                0600, StagedName::kPlain);
  return !staged.empty() && PublishFile(DefaultPosixEnv(), staged, path, true, &error);
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t limit, bool followLinks) {
  out.clear();
  // Reads of a regular file ignore O_NONBLOCK; it only keeps open() from
  // waiting on a FIFO.
  const int fd = ::open(path.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  char buf[8192];
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  while (ok) {
    const ssize_t n = RetryOnEintr([&] { return ::read(fd, buf, sizeof buf); });
    if (n < 0 || out.size() + static_cast<size_t>(n) > limit) {
      ok = false;
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace veltor
