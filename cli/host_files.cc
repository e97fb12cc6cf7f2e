/*
 * Turns failed folder calls on the host environment into a false result and a message ready to
 * print.
 */
#include "cli/host_files.h"

#include <cerrno>

namespace veltor::cli {

bool MakeFolder(HostEnv& env, const std::string& path, std::string* error, bool followLink) {
  if (env.MakeFolder(path)) return true;
  // KindOf may change errno, so the value from MakeFolder is kept for the message and the caller.
  const int made = errno;
  if (made == EEXIST && env.KindOf(path, followLink) == PathKind::kFolder) return true;
  errno = made;
  *error = made == EEXIST ? path + " exists and isn't a folder" : ErrnoText("can't make " + path);
  return false;
}

bool ListFolder(HostEnv& env, const std::string& path, std::vector<std::string>& names,
                std::string* error) {
  if (env.ListFolder(path, names)) return true;
  *error = ErrnoText("can't read folder " + path);
  return false;
}

}  // namespace veltor::cli
