#include "ui/volume_export.h"

#include <vector>

#include "fs/dos2/dos2_file_system.h"
#include "platform/messages.h"

namespace veltor {

namespace {

Dos2FileSystem* Dos2(FileSystem& volume) { return dynamic_cast<Dos2FileSystem*>(&volume); }

// The image itself is never the target: opening it would empty it.
bool TargetIsTheImage(Platform& ui, FileSystem& volume, const std::string& hostPath) {
  if (!ui.SameFile(hostPath, volume.Device().imagePath)) return false;
  ShowBox(ui, MessageId::kExportOntoImage);
  return true;
}

// The file an export to `hostPath` lands in, as the DOS 2 family's staged
// export finds it: the name itself while nothing or a regular file has it,
// else what a followed link leads to when that is a regular file; empty
// when it is anything else.
std::string StagedTarget(HostEnv& env, const std::string& hostPath, TargetLinks links) {
  switch (env.KindOf(hostPath)) {
    case PathKind::kMissing:
    case PathKind::kFile: return hostPath;
    case PathKind::kFolder: return "";
    case PathKind::kOther: break;
  }
  if (links == TargetLinks::kRefuse || env.KindOf(hostPath, true) != PathKind::kFile) return "";
  return env.ResolvedPath(hostPath).value_or("");
}

bool WriteAll(RawFile& file, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty() && file.WriteAt(0, bytes.data(), bytes.size()) !=
                            static_cast<int64_t>(bytes.size())) {
    return false;
  }
  return file.Sync();
}

}  // namespace

ExportOutcome ExportEntryToFile(Platform& ui, FileSystem& volume, std::unique_ptr<RawFile> file,
                                int index) {
  if (Dos2FileSystem* dos2 = Dos2(volume)) {
    return ExportToFile(dos2->disk(), std::move(file), index);
  }
  if (!file) return {Result::kHostError};
  std::vector<uint8_t> bytes;
  const Status read = volume.ReadFile(index, &bytes);
  if (!read.ok()) {
    if (read.HasMessage()) ShowStatus(ui, read);
    return {read.result() == Result::kDone ? Result::kFailed : read.result()};
  }
  if (!WriteAll(*file, bytes)) return {Result::kHostError};
  return {Result::kDone, static_cast<int64_t>(bytes.size())};
}

ExportOutcome ExportEntryFile(Platform& ui, FileSystem& volume, const std::string& hostPath,
                              int index) {
  if (Dos2FileSystem* dos2 = Dos2(volume)) return ExportFile(dos2->disk(), hostPath, index);
  if (TargetIsTheImage(ui, volume, hostPath)) return {Result::kFailed};
  return ExportEntryToFile(ui, volume, ui.OpenFile(hostPath, OpenMode::kWriteTruncate), index);
}

ExportOutcome ExportEntryStaged(Platform& ui, FileSystem& volume, const std::string& hostPath,
                                int index, TargetLinks links) {
  if (Dos2FileSystem* dos2 = Dos2(volume)) {
    return ExportFileStaged(dos2->disk(), hostPath, index, links);
  }
  if (TargetIsTheImage(ui, volume, hostPath)) return {Result::kFailed};
  const std::string target = StagedTarget(ui, hostPath, links);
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
  const ExportOutcome exported = ExportEntryToFile(ui, volume, std::move(file), index);
  if (!exported.Done()) {
    ui.RemoveFile(staged);
    return exported;
  }
  std::string error;
  if (!PublishFile(ui, staged, target, true, &error)) return {Result::kHostError, exported.bytes};
  return exported;
}

}  // namespace veltor
