// Files between the open volume and the host, through the file-system
// seam. The DOS 2 family streams its chains with the questions it has
// always asked; other file systems hand the whole file over, and the
// same staging keeps a failed copy from touching the host's name.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "config/file_actions.h"
#include "fs/dos2/export.h"
#include "fs/dos2/text.h"
#include "platform/memory_file.h"

namespace veltor::cli {

namespace {

// In blocks of 1 MiB: one write of many megabytes makes the host's page
// cache take larger pages, which costs more than the calls it saves.
bool WriteAll(RawFile& file, const std::vector<uint8_t>& bytes) {
  constexpr size_t kBlock = size_t{1} << 20;
  for (size_t at = 0; at < bytes.size(); at += kBlock) {
    const size_t n = std::min(kBlock, bytes.size() - at);
    if (file.WriteAt(static_cast<int64_t>(at), bytes.data() + at, n) != static_cast<int64_t>(n)) {
      return false;
    }
  }
  return true;
}

}  // namespace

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
  std::vector<uint8_t> bytes;
  if (!Succeeded(s, s.fs->ReadFile(index, &bytes))) return {Result::kFailed};
  if (s.options.text) AtariTextToHost(bytes.data(), bytes.size());
  const int64_t length = static_cast<int64_t>(bytes.size());
  if (hostPath != kStdoutPath) {
    return ExportStaged(s.ui, imagePath, hostPath, links, [&](std::unique_ptr<RawFile> file) {
      return WriteAll(*file, bytes) ? ExportOutcome{Result::kDone, length}
                                    : ExportOutcome{Result::kHostError};
    });
  }
  std::unique_ptr<RawFile> out = s.ui.OpenFile(hostPath, OpenMode::kWriteTruncate, nullptr);
  if (!out || !WriteAll(*out, bytes)) return {Result::kHostError};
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
