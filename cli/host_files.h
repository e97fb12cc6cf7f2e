// Folders of the host for the commands that write and read trees, with the
// error texts the commands print. Everything goes through the host
// environment, so a test can break any step.
#pragma once

#include <string>
#include <vector>

#include "platform/host_env.h"

namespace veltor::cli {

// Makes a folder (mode 0777 less the umask); an existing folder is fine, a
// link to one only with `followLink` (the folder the user named, never one
// inside a tree). False and `*error` otherwise, errno set.
bool MakeFolder(HostEnv& env, const std::string& path, std::string* error,
                bool followLink = false);
// The names in a folder, sorted bytewise, without "." and "..".
bool ListFolder(HostEnv& env, const std::string& path, std::vector<std::string>& names,
                std::string* error);

}  // namespace veltor::cli
