// Export: copies a file's sector chain into a host file.
#include "fs/dos2/export.h"

#include <array>
#include <cstring>
#include <optional>

#include "fs/dos2/chain.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/host_io.h"
#include "fs/dos2/text.h"
#include "platform/messages.h"

namespace veltor {

// The index and the refusal are settled before the open, because kWriteTruncate empties an
// existing host file at once. After the open, a failure leaves a shortened file behind.
ExportOutcome ExportFile(Disk& disk, const std::string& hostPath, int entryIndex) {
  VolumeState& vs = disk.vs;
  Platform& ui = disk.Host();
  if (entryIndex < 0 || entryIndex >= kDirSlots) return {Result::kFailed};
  if (RefuseExportOntoImage(ui, vs.imagePath, hostPath)) return {Result::kFailed};
  std::unique_ptr<RawFile> file = ui.OpenFile(hostPath, OpenMode::kWriteTruncate);
  if (!file) return {Result::kHostError};
  return ExportToFile(disk, std::move(file), entryIndex);
}

// Checks the index before ExportStaged runs, so a bad slot fails without touching the host. The
// callback then does the same copy as ExportFile, into the file it is handed.
ExportOutcome ExportFileStaged(Disk& disk, const std::string& hostPath, int entryIndex,
                               TargetLinks links) {
  if (entryIndex < 0 || entryIndex >= kDirSlots) return {Result::kFailed};
  return ExportStaged(disk.Host(), disk.vs.imagePath, hostPath, links,
                      [&](std::unique_ptr<RawFile> file) {
                        return ExportToFile(disk, std::move(file), entryIndex);
                      });
}

ExportOutcome ExportToFile(Disk& disk, std::unique_ptr<RawFile> file, int entryIndex) {
  VolumeState& vs = disk.vs;
  Platform& ui = disk.Host();
  if (entryIndex < 0 || entryIndex >= kDirSlots) return {Result::kFailed};
  if (!file) return {Result::kHostError};
  HostWriter host(std::move(file));

  const DirEntry entry = ReadDirEntry(vs, entryIndex);
  const LinkForm form = Dos2Layout::LinksOf(entry.flags);
  ChainWalker chain(vs, entry.startSector, form, entry.sectorCount);
  int64_t total = 0;
  // One Yes covers the rest of this chain; the next export asks afresh.
  bool mismatchAccepted = false;
  // The host file keeps what was written before a failure.
  auto fail = [&](Result result, std::optional<MessageId> message) {
    host.Flush();
    if (message) ShowBox(ui, *message);
    return ExportOutcome{result, total};
  };
  for (;;) {
    switch (chain.Next()) {
      case ChainWalker::Step::kSector: break;
      case ChainWalker::Step::kEnd:
        // Bytes may still sit in the writer, so the last flush decides between success and a host
        // error.
        return {host.Flush() ? Result::kDone : Result::kHostError, total};
      case ChainWalker::Step::kOutOfRange:
        return fail(Result::kDamaged, MessageId::kChainOutOfRange);
      case ChainWalker::Step::kLoop: return fail(Result::kDamaged, MessageId::kBrokenChain);
      case ChainWalker::Step::kReadFailed: return fail(Result::kFailed, std::nullopt);
    }
    // Wide links use those bits for the next sector and carry no file number to compare.
    if (form == LinkForm::kFileNumber && chain.link().fileNumber != entryIndex && !mismatchAccepted) {
      // This return bypasses `fail`, so the flush comes before the question: after a No, the host
      // file still holds the data ahead of the odd sector.
      host.Flush();
      if (ShowBox(ui, MessageId::kWrongDirIndex) != Answer::kYes) {
        return {Result::kDeclined, total};
      }
      mismatchAccepted = true;
    }
    const int n = chain.DataBytes();
    const uint8_t* data = chain.data();
    std::array<uint8_t, 256> text;
    // Converts a copy, leaving the walker's own sector data as it was read.
    if (disk.convertText) {
      std::memcpy(text.data(), data, static_cast<size_t>(n));
      AtariTextToHost(text.data(), static_cast<size_t>(n));
      data = text.data();
    }
    if (!host.Append(data, static_cast<size_t>(n))) return {Result::kHostError, total};
    total += n;
  }
}

namespace {

// Appends what an export writes to a vector the caller keeps.
class VectorSink : public RawFile {
 public:
  // Keeps a reference, so the vector must outlive the sink.
  explicit VectorSink(std::vector<uint8_t>& out) : out_(out) {}
  int64_t Size() override { return static_cast<int64_t>(out_.size()); }
  int64_t ReadAt(int64_t, void*, size_t) override { return -1; }
  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override {
    // A gap or an overwrite counts as a failed write, which the export would report as a host
    // error.
    if (offset != static_cast<int64_t>(out_.size())) return -1;  // exports only append
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    out_.insert(out_.end(), bytes, bytes + n);
    return static_cast<int64_t>(n);
  }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace

// Runs the ordinary export, so text conversion applies and message boxes can appear. Any result
// but done, a declined question included, drops the bytes gathered so far. The sink is handed over
// to ExportToFile, while `bytes` stays here.
std::optional<std::vector<uint8_t>> ReadEntryBytes(Disk& disk, int entryIndex) {
  std::vector<uint8_t> bytes;
  if (!ExportToFile(disk, std::make_unique<VectorSink>(bytes), entryIndex).Done()) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace veltor
