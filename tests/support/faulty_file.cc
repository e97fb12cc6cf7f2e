#include "tests/support/faulty_file.h"

#include <algorithm>
#include <cerrno>

#include "tests/support/scripted_platform.h"

namespace veltor::test {

PlannedFaultFile::PlannedFaultFile(std::unique_ptr<RawFile> inner, std::shared_ptr<FaultPlan> plan,
                       std::string path)
    : inner_(std::move(inner)), plan_(std::move(plan)), path_(std::move(path)) {}

Fault PlannedFaultFile::Next(bool write, int64_t offset, size_t n) {
  const int index = static_cast<int>(plan_->calls.size());
  plan_->calls.push_back({path_, write, offset, n});
  if (plan_->dead) return Fault::kDie;
  if (index != plan_->faultAt || plan_->fault == Fault::kNone) return Fault::kNone;
  plan_->faulted = true;
  if (plan_->fault == Fault::kDie) plan_->dead = true;
  return plan_->fault;
}

int64_t PlannedFaultFile::ReadAt(int64_t offset, void* buffer, size_t n) {
  switch (Next(false, offset, n)) {
    case Fault::kFail:
      errno = EIO;
      return -1;
    case Fault::kDie:
      return -1;
    case Fault::kShort: return inner_->ReadAt(offset, buffer, n / 2);
    case Fault::kNone: break;
  }
  return inner_->ReadAt(offset, buffer, n);
}

int64_t PlannedFaultFile::WriteAt(int64_t offset, const void* buffer, size_t n) {
  size_t allowed = n;
  bool fails = false;
  switch (Next(true, offset, n)) {
    case Fault::kFail:
      errno = EIO;
      return -1;
    case Fault::kDie:
      return -1;
    case Fault::kShort: allowed = n / 2; break;
    case Fault::kNone: break;
  }
  if (plan_->writeBudget >= 0) {
    const int64_t room = std::max<int64_t>(plan_->writeBudget - plan_->bytesWritten, 0);
    if (static_cast<int64_t>(allowed) > room) {
      allowed = static_cast<size_t>(room);
      fails = true;
      plan_->faulted = true;
    }
  }
  const int64_t done = allowed == 0 ? 0 : inner_->WriteAt(offset, buffer, allowed);
  if (done > 0) plan_->bytesWritten += done;
  if (fails) errno = ENOSPC;
  if (fails || done < 0) return -1;
  return done;
}

void InjectFaultPlan(ScriptedPlatform& ui, std::shared_ptr<FaultPlan> plan) {
  ui.wrapFile = [plan](std::unique_ptr<RawFile> file, const std::string& path,
                       OpenMode) -> std::unique_ptr<RawFile> {
    return std::make_unique<PlannedFaultFile>(std::move(file), plan, path);
  };
}

}  // namespace veltor::test
