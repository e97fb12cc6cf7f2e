#include "fs/staged_export.h"

#include "platform/messages.h"

namespace veltor {

namespace {

// The file an export to `hostPath` lands in: the name itself while nothing
// or a regular file has it, else what a followed link leads to when that is
// a regular file; empty when it is anything else.
std::string StagedExportTarget(HostEnv& env, const std::string& hostPath, TargetLinks links) {
  switch (env.KindOf(hostPath)) {
    case PathKind::kMissing:
    case PathKind::kFile: return hostPath;
    case PathKind::kFolder: return "";
    case PathKind::kOther: break;
  }
  if (links == TargetLinks::kRefuse || env.KindOf(hostPath, true) != PathKind::kFile) return "";
  return env.ResolvedPath(hostPath).value_or("");
}

}  // namespace

bool RefuseExportOntoImage(Platform& ui, const std::string& imagePath, const std::string& hostPath) {
  if (!ui.SameFile(hostPath, imagePath)) return false;
  ShowBox(ui, MessageId::kExportOntoImage);
  return true;
}

ExportOutcome ExportStaged(Platform& ui, const std::string& imagePath, const std::string& hostPath,
                           TargetLinks links,
                           const std::function<ExportOutcome(std::unique_ptr<RawFile>)>& write) {
  if (RefuseExportOntoImage(ui, imagePath, hostPath)) return {Result::kFailed};
  const std::string target = StagedExportTarget(ui, hostPath, links);
  if (target.empty()) return {Result::kHostError};
  int mode = -1;
  if (ui.KindOf(target) == PathKind::kFile) {
    // Replaced only where it could have been written over in place.
    if (!ui.OpenFile(target, OpenMode::kReadWrite)) return {Result::kHostError};
    mode = ui.PermissionBits(target).value_or(-1);
  }
  std::string staged;
  std::unique_ptr<RawFile> file =
      ui.CreateUniqueFile(FolderOf(target), "." + BaseNameOf(target) + ".", "", mode, &staged);
  if (!file) return {Result::kHostError};
  const ExportOutcome exported = write(std::move(file));
  if (!exported.Done()) {
    ui.RemoveFile(staged);
    return exported;
  }
  // Synced before the move only when it replaces a file: a new name loses
  // nothing in a crash that the image doesn't still hold.
  std::string error;
  if (!PublishFile(ui, staged, target, true, &error, PublishSync::kOverAnOldFile)) {
    return {Result::kHostError, exported.bytes};
  }
  return exported;
}

}  // namespace veltor
