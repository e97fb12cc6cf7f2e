// Import: a host file becomes a new Atari file in the current directory.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dos/disk.h"
#include "dos/host_io.h"
#include "dos/text.h"
#include "platform/memory_file.h"

namespace veltor {

namespace {

constexpr int kImportError = 0;
constexpr int kImportDone = 1;
constexpr int kImportTruncated = 2;
constexpr int kImportStop = 3;

void ReportUnreadable(Platform& ui, const std::string& hostPath) {
  ui.ShowMessage("Can't read file '" + hostPath + "'.\nFile isn't imported to Atari disk.",
                 "Error", Icon::kError, Buttons::kOk);
}

// The host text converted in memory; null when it can't be read whole.
// More than twice the largest volume is never needed: even when every pair
// of bytes shrinks to one, that still fills any disk (and then truncates).
std::unique_ptr<RawFile> ConvertedHostText(std::unique_ptr<RawFile> file) {
  constexpr int64_t kEnough = 2 * 65535LL * 256;
  const int64_t size = file->Size();
  if (size < 0) return nullptr;
  HostReader reader(*file, std::min(size, kEnough));
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(size, kEnough)));
  const size_t n = reader.Read(bytes.data(), bytes.size());
  if (reader.failed() || n != bytes.size()) return nullptr;
  return std::make_unique<MemoryFile>(HostTextToAtari(bytes));
}

}  // namespace

int ImportHostFile(Disk& disk, const std::string& hostPath) {
  return ImportHostFile(disk, hostPath, HostNameToAtari(hostPath));
}

int ImportHostFile(Disk& disk, const std::string& hostPath, const std::string& asName) {
  Platform& ui = disk.UI();
  std::string atariName = asName;
  int freeSlot = -1;
  const int found = FindEntry(disk, atariName, freeSlot);
  int slot = freeSlot;
  if (found >= 0) {
    const Answer answer = ui.ShowMessage(
        "Original file\n'" + hostPath + "'\nshould be saved to Atari filename\n'" +
            AtariNameToDisplay(atariName) + "'\nwhich exists. Replace?",
        "Import warning", Icon::kQuestion, Buttons::kYesNoCancel);
    if (answer == Answer::kYes) {
      if (!DeleteEntry(disk, found)) return kImportError;
      slot = found;
      // Solid delete may have compacted the slot into the never-used tail,
      // where no scan would find the new entry: take the first reusable slot.
      if (EntryBytes(disk.vs, found)[kEntryFlags] == kFlagNeverUsed) {
        FindEntry(disk, "", slot);
      }
    } else if (answer == Answer::kNo) {
      AtariNameDialogData dialog;
      dialog.titleText = "Atari name for imported file";
      dialog.currentName = atariName;
      dialog.showSameNameNote = true;
      const DialogResult result = ui.ShowAtariNameDialog(dialog);
      if (result != DialogResult::kOk || dialog.skipPressed) return kImportDone;
      atariName = FormatAtariName(dialog.nameText, dialog.extText);
      FindEntry(disk, "", slot);
    } else {
      return kImportStop;
    }
  }
  if (slot < 0) {
    ui.ShowMessage("Directory structure is full.", "Import error", Icon::kError, Buttons::kOk);
    return kImportStop;
  }
  return WriteFileToImage(disk, atariName, slot, hostPath);
}

int WriteFileToImage(Disk& disk, const std::string& atariName, int slot,
                     const std::string& hostPath) {
  VolumeState& vs = disk.vs;
  Platform& ui = disk.UI();
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return kImportError;
  }
  if (slot < 0 || slot >= kDirSlots) return kImportError;
  std::unique_ptr<RawFile> file = ui.OpenFile(hostPath, OpenMode::kReadOnly);
  if (!file) return kImportError;
  if (disk.convertText) file = ConvertedHostText(std::move(file));
  if (!file) {
    ReportUnreadable(ui, hostPath);
    return kImportError;
  }
  const int64_t size = file->Size();
  if (size < 0) return kImportError;

  HostReader host(*file, size);
  const bool links16 = vs.bigVolume;
  const int dataArea = vs.sectorSize - kLinkSize;
  DirEntry entry;
  entry.flags = kFlagNewFile;
  entry.atariName = atariName;
  int result = kImportError;
  bool written = true;

  // A host file that can't be read must not pass for an empty or shorter one.
  const auto reportReadFailure = [&] {
    ReportUnreadable(ui, hostPath);
    written = false;
  };
  if (host.AtEnd() && host.failed()) reportReadFailure();
  if (written && !host.AtEnd()) {
    const int start = FindFreeDataSector(vs, 4);
    if (start < 0) {
      ui.ShowMessage("Atari disk is full.\nFile isn't imported to Atari disk.", "Error",
                     Icon::kWarning, Buttons::kOk);
      written = false;
    } else {
      entry.startSector = static_cast<uint16_t>(start);
    }
    std::array<uint8_t, 256> buffer;
    std::vector<int> marked;  // sectors taken so far, given back if the host read fails
    int current = written ? start : 0;
    while (current != 0) {
      buffer.fill(0);
      const size_t n = host.Read(buffer.data(), static_cast<size_t>(dataArea));
      const bool atEnd = host.AtEnd();
      if (host.failed()) {
        for (int taken : marked) MarkSector(vs, taken, true);
        reportReadFailure();
        break;
      }
      // The next sector is chosen before this one is written, always above
      // it, so a file's sectors ascend. A host file that ended early (it
      // shrank while being read) ends the chain at what was read.
      int next = 0;
      bool truncated = false;
      if (!atEnd) {
        next = FindFreeDataSector(vs, current + 1);
        if (next < 0) {
          truncated = true;
          next = 0;
        }
      }
      PutSectorLink(buffer.data(), vs.sectorSize, links16, slot, static_cast<uint16_t>(next),
                    static_cast<uint8_t>(n));
      if (!WriteSector(vs, buffer.data(), current, 0, false)) {
        ui.ShowMessage("Sector write problem.", "Error", Icon::kError, Buttons::kOk);
        written = false;
        break;
      }
      ++entry.sectorCount;
      const int mark = MarkSector(vs, current, false);
      marked.push_back(current);
      if (mark == kMarkUpper) entry.flags = kFlagNewFileUpper;
      if (mark == kMarkOutOfRange) {
        ui.ShowMessage("Sector manipulation error (out of range).", "Error", Icon::kError,
                       Buttons::kOk);
        written = false;
        break;
      }
      if (truncated) {
        ui.ShowMessage("Atari disk is full.\nFile '" + atariName + "' ('" + hostPath +
                           "') has truncated.",
                       "Error", Icon::kWarning, Buttons::kOk);
        result = kImportTruncated;
      }
      current = next;
    }
  }

  if (written) {
    if (vs.bigVolume) entry.flags = kFlagNewFileBig;
    WriteDirEntry(vs, slot, entry);
    if (result == kImportError) result = kImportDone;
  }
  file.reset();
  SaveVolume(vs);
  ListDirectory(disk);
  return result;
}

}  // namespace veltor
