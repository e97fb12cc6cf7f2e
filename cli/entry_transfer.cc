// Files between the open volume and the host, through the file-system
// seam. The DOS 2 family streams its chains with the questions it has
// always asked; other file systems hand the file over block by block, and
// the same staging keeps a failed copy from touching the host's name.
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "config/file_actions.h"
#include "fs/dos2/export.h"
#include "fs/dos2/text.h"
#include "platform/memory_file.h"

namespace veltor::cli {

bool Succeeded(Session& s, const Status& status) {
  if (status.ok()) return true;
  EndRunIfFailed(s.ui, status);
  if (status.HasMessage()) ShowStatus(s.ui, status);
  return false;
}

ExportOutcome ExportEntry(Session& s, int index, const std::string& hostPath, TargetLinks links) {
  if (s.dos2) {
    return hostPath == kStdoutPath ? ExportFile(*s.dos2, hostPath, index)
                                   : ExportFileStaged(*s.dos2, hostPath, index, links);
  }
  const std::string& imagePath = s.fs->Device().imagePath;
  if (hostPath != kStdoutPath && RefuseExportOntoImage(s.ui, imagePath, hostPath)) {
    return {Result::kFailed};
  }
  // Straight from the volume to the host, a block at a time.
  auto copyTo = [&](RawFile& file) -> ExportOutcome {
    int64_t length = 0;
    bool hostFailed = false;
    const Status read = s.fs->ReadFileInBlocks(index, [&](uint8_t* bytes, size_t n) {
      if (s.options.text) AtariTextToHost(bytes, n);
      hostFailed = file.WriteAt(length, bytes, n) != static_cast<int64_t>(n);
      if (!hostFailed) length += static_cast<int64_t>(n);
      return !hostFailed;
    });
    if (hostFailed) return {Result::kHostError};
    if (!Succeeded(s, read)) return {Result::kFailed};
    return {Result::kDone, length};
  };
  if (hostPath != kStdoutPath) {
    return ExportStaged(s.ui, imagePath, hostPath, links,
                        [&](std::unique_ptr<RawFile> file) { return copyTo(*file); });
  }
  // Standard output gets nothing of a file that can't be read whole.
  std::vector<uint8_t> bytes;
  if (!Succeeded(s, s.fs->ReadFile(index, &bytes))) return {Result::kFailed};
  if (s.options.text) AtariTextToHost(bytes.data(), bytes.size());
  std::unique_ptr<RawFile> out = s.ui.OpenFile(hostPath, OpenMode::kWriteTruncate, nullptr);
  if (!out || (!bytes.empty() && out->WriteAt(0, bytes.data(), bytes.size()) !=
                                     static_cast<int64_t>(bytes.size()))) {
    return {Result::kHostError};
  }
  return {Result::kDone, static_cast<int64_t>(bytes.size())};
}

Result ImportEntry(Session& s, const std::string& hostPath, const std::string& atariName) {
  std::unique_ptr<RawFile> source = s.ui.OpenFile(hostPath, OpenMode::kReadRegular, nullptr);
  if (!source) {
    ShowBox(s.ui, MessageId::kHostOpenFailed, {hostPath});
    return Result::kHostError;
  }
  // The DOS 2 family turns text as it copies (Disk::convertText).
  if (s.options.text && !s.dos2) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(source->Size(), 0)));
    if (source->Size() < 0 ||
        (!bytes.empty() && source->ReadAt(0, bytes.data(), bytes.size()) !=
                               static_cast<int64_t>(bytes.size()))) {
      ShowBox(s.ui, MessageId::kHostUnreadable, {hostPath});
      return Result::kHostError;
    }
    source = std::make_unique<MemoryFile>(HostTextToAtari(bytes));
  }
  const Status written = s.fs->WriteFile(hostPath, std::move(source), atariName);
  Succeeded(s, written);
  return written.result();
}

}  // namespace veltor::cli
