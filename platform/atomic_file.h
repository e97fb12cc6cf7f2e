// Files that are replaced whole: readers see the old bytes or the new ones.
// Every step goes through the host environment, so a test can break any of
// them (the settings store's writes among them).
#pragma once

#include <cstddef>
#include <string>

#include "platform/host_env.h"

namespace veltor {

// mkdir -p with mode 0700 for the folders it makes; true when `folder` is
// a folder afterwards.
bool MakeFolders(HostEnv& env, const std::string& folder);
// Writes `bytes` to a fresh file beside `path` (mode 0600), syncs it and
// renames it over `path`, then syncs the folder. False on any failure, with
// the fresh file removed and `path` as it was.
bool ReplaceFile(HostEnv& env, const std::string& path, const std::string& bytes);
// The whole file, or false when it isn't a regular file (a FIFO is never
// waited on), can't be read or exceeds `limit` bytes. A link at `path` is
// followed only when `followLinks`.
bool ReadWholeFile(HostEnv& env, const std::string& path, std::string& out,
                   size_t limit = 1 << 20, bool followLinks = false);

}  // namespace veltor
