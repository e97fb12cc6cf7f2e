/*
 * Makes folder chains, replaces files through a staged copy and reads small files whole, all by
 * way of the given HostEnv.
 */
#include "platform/atomic_file.h"

#include <cerrno>
#include <memory>
#include <vector>

namespace veltor {

bool MakeFolders(HostEnv& env, const std::string& folder) {
  if (folder.empty()) return false;
  // Makes each prefix that ends before a slash or at the end: "/a/b" gives "/a", then "/a/b".
  // Starting at 1 skips the root.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    if (!env.MakeFolder(folder.substr(0, pos), 0700) && errno != EEXIST) return false;
  }
  // EEXIST is also what a plain file in the way gives, so the result is checked here.
  return env.KindOf(folder, /*followLinks=*/true) == PathKind::kFolder;
}

bool ReplaceFile(HostEnv& env, const std::string& path, const std::string& bytes) {
  // The name of a staged desktop entry or MIME package must not end like
  // one: the desktop's scanners would take it up half written.
  std::string error;
  const std::string staged = StageFile(env, path, std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                       &error, 0600, StagedName::kPlain);
  return !staged.empty() && PublishFile(env, staged, path, true, &error);
}

bool ReadWholeFile(HostEnv& env, const std::string& path, std::string& out, size_t limit,
                   bool followLinks) {
  out.clear();
  const std::unique_ptr<RawFile> file = env.OpenFile(
      path, followLinks ? OpenMode::kReadRegular : OpenMode::kReadRegularNoLink);
  if (!file) return false;
  char buf[8192];
  for (;;) {
    const int64_t n = file->ReadAt(static_cast<int64_t>(out.size()), buf, sizeof buf);
    // The sign is tested before the cast, which would turn -1 into a huge size. Exactly `limit`
    // bytes still pass.
    if (n < 0 || out.size() + static_cast<size_t>(n) > limit) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace veltor
