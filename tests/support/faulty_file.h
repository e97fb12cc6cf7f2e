// Fault injection at the file seam: a RawFile wrapper whose n-th read or
// write fails or comes back short, and whose disk fills once a byte budget of
// writes is spent. One FaultPlan serves every file of a run, so calls are
// counted across the image and the host files alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace veltor::test {

enum class Fault {
  kNone,
  kFail,   // the call returns -1 (errno EIO) and moves no byte
  kShort,  // the call moves half the bytes (rounded down) and returns that count
  kDie,    // the process is killed here: this call and every later one move nothing
};

struct FileCall {
  std::string path;
  bool write = false;
  int64_t offset = 0;
  size_t size = 0;
};

struct FaultPlan {
  // The read or write call, counted from 0 over all files, that faults.
  int faultAt = -1;
  Fault fault = Fault::kNone;
  // Bytes the disk still takes; -1 for no limit. The write that crosses it
  // stores what fits and fails, like write(2) with ENOSPC, and so does every
  // write after it (errno ENOSPC).
  int64_t writeBudget = -1;

  // What happened, filled while the run goes on.
  std::vector<FileCall> calls;
  int64_t bytesWritten = 0;
  bool faulted = false;  // the fault or the budget struck at least once
  bool dead = false;     // a kDie struck: nothing reaches any file any more
};

class PlannedFaultFile : public RawFile {
 public:
  PlannedFaultFile(std::unique_ptr<RawFile> inner, std::shared_ptr<FaultPlan> plan,
                   std::string path);
  int64_t Size() override { return inner_->Size(); }
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override;
  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override;

 private:
  // The fault this call gets, after logging it.
  Fault Next(bool write, int64_t offset, size_t n);

  std::unique_ptr<RawFile> inner_;
  std::shared_ptr<FaultPlan> plan_;
  std::string path_;
};

// The sectors that the writes to `image` since call `from` went to, in
// order (an ATR of 128-byte sectors).
inline std::vector<int> WrittenSectors(const FaultPlan& plan, const std::string& image,
                                       size_t from = 0) {
  std::vector<int> out;
  for (size_t i = from; i < plan.calls.size(); ++i) {
    const FileCall& c = plan.calls[i];
    if (c.write && c.path == image) out.push_back(static_cast<int>((c.offset - 16) / 128 + 1));
  }
  return out;
}

class ScriptedPlatform;
// Every file that `ui` opens from now on runs under `plan`.
void InjectFaultPlan(ScriptedPlatform& ui, std::shared_ptr<FaultPlan> plan);

}  // namespace veltor::test
