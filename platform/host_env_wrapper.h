// A host environment that hands every call to another one. Derive from it
// and override only the calls to watch or break: the doubles then stack
// (a failing rename over an in-memory disk, a counter over a full one)
// instead of each copying a whole environment.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_env.h"

namespace veltor {

// Only calls that arrive through the wrapper pass an override. A call the target makes on itself
// stays inside the target, so overriding Rename here does not catch a rename done within one of
// its other methods. The virtual base lets a class that also derives from another HostEnv type
// share one HostEnv part.
class HostEnvWrapper : public virtual HostEnv {
 public:
  // `target` must outlive the wrapper.
  explicit HostEnvWrapper(HostEnv& target) : target_(target) {}

  // Calls made on the result skip the overrides of the derived class, which lets a test prepare
  // files without tripping its own failure.
  HostEnv& Target() { return target_; }

  // When the target throws instead, as MemoryEnv::Exit does, the exception passes through here and
  // the abort is not reached.
  [[noreturn]] void Exit(int status) override {
    target_.Exit(status);
    std::abort();  // unreachable: the target's Exit does not return either
  }
  // The file returned is the target's own, so its reads and writes do not come back here. To watch
  // or break those, an override has to return its own RawFile around this one.
  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error = nullptr) override {
    return target_.OpenFile(path, mode, error);
  }
  CreateResult CreateNewFile(const std::string& path, FileIdentity* identity = nullptr) override {
    return target_.CreateNewFile(path, identity);
  }
  std::unique_ptr<RawFile> CreateUniqueFile(const std::string& folder, const std::string& prefix,
                                            const std::string& suffix, int mode,
                                            std::string* path) override {
    return target_.CreateUniqueFile(folder, prefix, suffix, mode, path);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return target_.Rename(from, to);
  }
  // Forwarded apart from Rename: a double that fails renames must override both to catch both.
  bool RenameNoReplace(const std::string& from, const std::string& to) override {
    return target_.RenameNoReplace(from, to);
  }
  void SyncFolder(const std::string& folder) override { target_.SyncFolder(folder); }
  bool PathExists(const std::string& path) override { return target_.PathExists(path); }
  PathKind KindOf(const std::string& path, bool followLinks = false) override {
    return target_.KindOf(path, followLinks);
  }
  std::optional<int> PermissionBits(const std::string& path) override {
    return target_.PermissionBits(path);
  }
  bool SetModifiedTime(const std::string& path, int64_t unixSeconds) override {
    return target_.SetModifiedTime(path, unixSeconds);
  }
  std::optional<FileIdentity> RegularFileIdentity(const std::string& path) override {
    return target_.RegularFileIdentity(path);
  }
  std::optional<std::string> ResolvedPath(const std::string& path) override {
    return target_.ResolvedPath(path);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return target_.SameFile(a, b);
  }
  bool RemoveFile(const std::string& path) override { return target_.RemoveFile(path); }
  bool MakeFolder(const std::string& path, int mode = 0777) override {
    return target_.MakeFolder(path, mode);
  }
  bool ListFolder(const std::string& path, std::vector<std::string>& names) override {
    return target_.ListFolder(path, names);
  }
  std::string TempDirectory() override { return target_.TempDirectory(); }
  std::string CreateTempFolder(const std::string& prefix) override {
    return target_.CreateTempFolder(prefix);
  }
  bool RemoveEmptyFolder(const std::string& path) override {
    return target_.RemoveEmptyFolder(path);
  }
  // The store belongs to the target, so a setting changed through the wrapper is changed for the
  // target too.
  SettingsStore& Settings() override { return target_.Settings(); }
  FileAssociation* DesktopAssociation() override { return target_.DesktopAssociation(); }
  bool ShellOpen(const std::string& program, const std::string& path) override {
    return target_.ShellOpen(program, path);
  }
  // CommandLine and Arguments are forwarded separately; overriding just one makes the two
  // disagree.
  std::string CommandLine() override { return target_.CommandLine(); }
  std::optional<std::vector<std::string>> Arguments() override { return target_.Arguments(); }
  bool EndRequested() override { return target_.EndRequested(); }

 private:
  // Not owned, and bound for the wrapper's whole life, as a reference can't be pointed at another
  // environment.
  HostEnv& target_;
};

}  // namespace veltor
