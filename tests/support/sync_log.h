// A CLI platform that logs, in order, the renames onto a name and the syncs
// of files and folders, so a test can pin what is made durable and when.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/faulty_cli_platform.h"

namespace veltor::test {

class SyncLog : public FaultyCliPlatform {
 public:
  // "rename TO", "sync FILE" (a file's own sync), "sync folder FOLDER".
  std::vector<std::string> calls;

  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error) override {
    return Logged(FaultyCliPlatform::OpenFile(path, mode, error), path);
  }
  std::unique_ptr<RawFile> CreateUniqueFile(const std::string& in, const std::string& prefix,
                                            const std::string& suffix, int mode,
                                            std::string* path) override {
    return Logged(FaultyCliPlatform::CreateUniqueFile(in, prefix, suffix, mode, path), *path);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    calls.push_back("rename " + to);
    return FaultyCliPlatform::Rename(from, to);
  }
  bool RenameNoReplace(const std::string& from, const std::string& to) override {
    calls.push_back("rename " + to);
    return FaultyCliPlatform::RenameNoReplace(from, to);
  }
  void SyncFolder(const std::string& path) override {
    calls.push_back("sync folder " + path);
    FaultyCliPlatform::SyncFolder(path);
  }

 private:
  struct LoggedFile : RawFile {
    LoggedFile(std::unique_ptr<RawFile> f, std::string p, SyncLog& l)
        : inner(std::move(f)), path(std::move(p)), log(l) {}
    int64_t Size() override { return inner->Size(); }
    int64_t ReadAt(int64_t o, void* b, size_t n) override { return inner->ReadAt(o, b, n); }
    int64_t WriteAt(int64_t o, const void* b, size_t n) override { return inner->WriteAt(o, b, n); }
    bool Sync() override {
      log.calls.push_back("sync " + path);
      return inner->Sync();
    }
    std::unique_ptr<RawFile> inner;
    std::string path;
    SyncLog& log;
  };
  std::unique_ptr<RawFile> Logged(std::unique_ptr<RawFile> file, const std::string& path) {
    if (!file) return nullptr;
    return std::make_unique<LoggedFile>(std::move(file), path, *this);
  }
};

}  // namespace veltor::test
