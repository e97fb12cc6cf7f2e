/*
 * Each export call first asks whether the volume is DOS 2; if so, the whole job goes to the
 * exporter working on its disk. Other volumes are read completely into memory before a byte
 * reaches the host file. The path and staged variants only decide how that file is opened, then
 * join in ExportEntryToFile.
 */
#include "ui/volume_export.h"

#include <vector>

#include "fs/dos2/dos2_file_system.h"
#include "platform/messages.h"

namespace veltor {

namespace {

Dos2FileSystem* Dos2(FileSystem& volume) { return dynamic_cast<Dos2FileSystem*>(&volume); }

bool WriteAll(RawFile& file, const std::vector<uint8_t>& bytes) {
  // An empty entry skips the write but is still synced; a short write counts as failure.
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
  // A failed open in ExportEntryFile arrives here as a null file.
  if (!file) return {Result::kHostError};
  std::vector<uint8_t> bytes;
  const Status read = volume.ReadFile(index, &bytes);
  if (!read.ok()) {
    EndRunIfFailed(ui, read);
    if (read.HasMessage()) ShowStatus(ui, read);
    // A status can be not ok and still carry kDone; it must not reach the caller as success.
    return {read.result() == Result::kDone ? Result::kFailed : read.result()};
  }
  if (!WriteAll(*file, bytes)) return {Result::kHostError};
  return {Result::kDone, static_cast<int64_t>(bytes.size())};
}

ExportOutcome ExportEntryFile(Platform& ui, FileSystem& volume, const std::string& hostPath,
                              int index) {
  if (Dos2FileSystem* dos2 = Dos2(volume)) return ExportFile(dos2->disk(), hostPath, index);
  // Must come before the open, because kWriteTruncate would already have emptied the mounted
  // image.
  if (RefuseExportOntoImage(ui, volume.Device().imagePath, hostPath)) return {Result::kFailed};
  return ExportEntryToFile(ui, volume, ui.OpenFile(hostPath, OpenMode::kWriteTruncate), index);
}

ExportOutcome ExportEntryStaged(Platform& ui, FileSystem& volume, const std::string& hostPath,
                                int index, TargetLinks links) {
  if (Dos2FileSystem* dos2 = Dos2(volume)) {
    return ExportFileStaged(dos2->disk(), hostPath, index, links);
  }
  return ExportStaged(ui, volume.Device().imagePath, hostPath, links,
                      [&](std::unique_ptr<RawFile> file) {
                        return ExportEntryToFile(ui, volume, std::move(file), index);
                      });
}

}  // namespace veltor
