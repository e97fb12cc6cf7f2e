// Export: copies a file's sector chain into a host file.
#include "dos/chain.h"
#include "dos/host_io.h"

namespace veltor {

// Copies a directory entry's data to the host by walking its sector links and appending each
// sector's bytes, and returns the byte total or -1. The slot range is checked before the host file
// is opened, because opening truncates it.
int ExportFile(Disk& disk, const std::string& hostPath, int entryIndex) {
  VolumeState& vs = disk.vs;
  Platform& ui = disk.UI();
  if (entryIndex < 0 || entryIndex >= kDirSlots) return -1;
  std::unique_ptr<RawFile> file = ui.OpenFile(hostPath, OpenMode::kWriteTruncate);
  if (!file) return -1;
  HostWriter host(std::move(file));

  const DirEntry entry = ReadDirEntry(vs, entryIndex);
  const bool links16 = (entry.flags & kFlagLinks16) != 0;
  ChainWalker chain(vs, entry.startSector, links16);
  int total = 0;
  bool mismatchAccepted = false;
  for (;;) {
    const ChainWalker::Step step = chain.Next();
    if (step == ChainWalker::Step::kEnd) break;
    if (step == ChainWalker::Step::kOutOfRange) {
      host.Flush();
      ui.ShowMessage("Sector pointer out of range.", "Error", Icon::kError, Buttons::kOk);
      return -1;
    }
    if (step == ChainWalker::Step::kLoop) {
      host.Flush();
      ui.ShowMessage(kBrokenChainText, "Error", Icon::kError, Buttons::kOk);
      return -1;
    }
    if (step == ChainWalker::Step::kReadFailed) {
      host.Flush();
      return -1;
    }
    // Links in the 16-bit form carry no file number, so only DOS 2 links are compared with the
    // slot. One Yes covers every later mismatch in this chain.
    if (!links16 && chain.link().fileNumber != entryIndex && !mismatchAccepted) {
      host.Flush();
      if (ui.ShowMessage("Wrong directory index in sector.\nContinue export and ignore it?",
                         "Warning", Icon::kWarning, Buttons::kYesNo) != Answer::kYes) {
        return -1;
      }
      mismatchAccepted = true;
    }
    const int n = chain.DataBytes();
    if (!host.Append(chain.data(), static_cast<size_t>(n))) return -1;
    total += n;
  }
  // The total counts only once the last flush succeeds: steps of 125, 125 and 10 bytes return 260,
  // and a chain that ends at once returns 0, not -1.
  return host.Flush() ? total : -1;
}

}  // namespace veltor
