// Whole files and folders of the host for the commands that make images
// or write trees. A new image is written under a temporary name beside its
// target and moved into place only when complete, so a failed or killed
// run never leaves a half-made image behind under the name the user gave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltor::cli {

// A fresh, exclusively created file beside `target` whose name ends like
// `target` (so its image kind is detected the same), holding `bytes`,
// flushed to disk, with permission bits `mode` (-1: the usual mode of a new
// file, 0666 less the umask). Empty path and `*error` on failure.
std::string StageFile(const std::string& target, const std::vector<uint8_t>& bytes,
                      std::string* error, int mode = -1);
// Flushes the staged file and renames it to `target`. Without `replace` an
// existing target (a link too) is never touched: false and `*error`. With
// it, the exclusive lock on the existing target is held while it is
// replaced; when another program holds it: false and `*error`. The staged
// file is removed on failure.
bool PublishFile(const std::string& staged, const std::string& target, bool replace,
                 std::string* error);

// True with `*error` set when another program holds the exclusive lock on
// the file `path` names (an open image).
bool InUseByAnotherProgram(const std::string& path, std::string* error);

enum class HostKind { kMissing, kFile, kFolder, kOther };  // kOther: links, devices...
// What `path` itself is (links are not followed).
HostKind KindOf(const std::string& path);
// Makes a folder (mode 0777 less the umask); an existing folder is fine, a
// link to one only with `followLink` (the folder the user named, never one
// inside a tree).
bool MakeFolder(const std::string& path, std::string* error, bool followLink = false);
// `path` names a folder, through links.
bool IsFolder(const std::string& path);
// The names in a folder, sorted bytewise, without "." and "..".
bool ListFolder(const std::string& path, std::vector<std::string>& names, std::string* error);

}  // namespace veltor::cli
