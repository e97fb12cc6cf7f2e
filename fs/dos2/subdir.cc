// MyDOS subdirectories (make, enter, leave) and renaming.
#include "fs/dos2/subdir.h"

#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/sector_map.h"
#include "fs/dos2/bitmap.h"
#include "platform/messages.h"

namespace veltor {

std::string DirPathStack::PathText() const {
  std::string text;
  for (int i = 0; i < depth && i < kMaxDirDepth; ++i) text += pathName[static_cast<size_t>(i)] + "/";
  return text;
}

namespace {

// Where a new directory goes: its slot and the first of its eight sectors,
// once the checks before the name is asked have passed; otherwise the
// result, its message shown.
struct DirectoryPlace {
  Result result = Result::kDone;
  int slot = -1;
  int first = -1;
};

DirectoryPlace FindDirectoryPlace(Disk& disk) {
  VolumeState& vs = disk.vs;
  Platform& ui = disk.Host();
  // The sectors are zero-filled at once: never on a protected image.
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return {Result::kReadOnly};
  }
  if (RefuseChangeOverSystemSectors(disk)) return {Result::kDamaged};
  DirectoryPlace place;
  FindEntry(disk, "", place.slot);
  if (place.slot < 0) {
    ShowBox(ui, MessageId::kMkdirDirectoryFull);
    return {Result::kFailed};
  }

  // The lowest run of eight consecutive free sectors from sector 4 that no
  // owner reaches.
  if (!HoldReachedSectors(vs)) {
    KeepFailure(vs, SaveVolume(vs));  // the image stream is failing: this ends the run
    return {Result::kFailed};
  }
  int freeCount = 0, run = 0, expected = 4;
  for (int s = FindFreeSector(vs, 4); s >= 0; s = FindFreeSector(vs, s + 1)) {
    ++freeCount;
    run = s == expected ? run + 1 : 1;
    if (run == kDirSectorCount) {
      place.first = s - (kDirSectorCount - 1);
      return place;
    }
    expected = s + 1;
  }
  ShowBox(ui, freeCount == 0                 ? MessageId::kMkdirDiskFull
              : freeCount < kDirSectorCount ? MessageId::kMkdirTooFewSectors
                                            : MessageId::kMkdirNoSequentialSectors);
  return {Result::kFailed};
}

Result WriteNewDirectory(Disk& disk, const DirectoryPlace& place, const std::string& name) {
  VolumeState& vs = disk.vs;
  if (name.find_first_not_of(" \t\r\n\v\f") == std::string::npos) {
    ShowBox(disk.Host(), MessageId::kMkdirEmptyName);
    return Result::kFailed;
  }
  if (disk.refuseChange && disk.refuseChange()) return Result::kDeclined;

  for (int s = place.first; s < place.first + kDirSectorCount; ++s) {
    ZeroSector(vs, s);
    MarkSector(vs, s, false);
  }
  WriteDirEntry(vs, place.slot,
                {kFlagSubdir, kDirSectorCount, static_cast<uint16_t>(place.first), name});
  if (!Proceed(vs, SaveVolume(vs))) return Result::kFailed;
  ListDirectory(disk);
  return Result::kDone;
}

}  // namespace

Result MakeDirectory(Disk& disk) {
  const DirectoryPlace place = FindDirectoryPlace(disk);
  if (place.result != Result::kDone) return place.result;
  MakeDirDialogData dialog;
  dialog.pathLabel = disk.dirPath.PathText();
  if (disk.Host().ShowMakeDirDialog(dialog) != DialogResult::kOk) return Result::kDeclined;
  return WriteNewDirectory(disk, place, FormatAtariName(dialog.nameText, dialog.extText));
}

Result MakeNamedDirectory(Disk& disk, const std::string& atariName) {
  const DirectoryPlace place = FindDirectoryPlace(disk);
  if (place.result != Result::kDone) return place.result;
  return WriteNewDirectory(disk, place, atariName);
}

Result EnterDirectory(Disk& disk, int slot) {
  VolumeState& vs = disk.vs;
  DirPathStack& path = disk.dirPath;
  if (slot < 0 || slot >= kDirSlots) return Result::kFailed;
  const DirEntry entry = ReadDirEntry(vs, slot);
  if (!IsSubdirectory(entry)) return Result::kFailed;
  // Only a start beyond the volume is passed over here; a directory that
  // runs past its end is the mount's "doesn't contain all the necessary
  // directory sectors".
  if (entry.startSector >= vs.maxSector) return Result::kDamaged;
  if (path.depth >= kMaxDirDepth) return Result::kFailed;
  const NameTexts texts = EntryNameTexts(EntryBytes(vs, slot));
  path.pathName[static_cast<size_t>(path.depth)] = DirPathElement(texts.name, texts.ext);
  path.parentDir[static_cast<size_t>(path.depth)] = vs.currentDir;
  ++path.depth;
  vs.currentDir = entry.startSector;
  if (!Proceed(vs, MountVolume(vs))) return Result::kFailed;
  ListDirectory(disk);
  return Result::kDone;
}

Result LeaveDirectory(Disk& disk) {
  DirPathStack& path = disk.dirPath;
  if (path.depth <= 0) return Result::kFailed;
  --path.depth;
  disk.vs.currentDir = path.parentDir[static_cast<size_t>(path.depth)];
  if (!Proceed(disk.vs, MountVolume(disk.vs))) return Result::kFailed;
  ListDirectory(disk);
  return Result::kDone;
}

bool RenameEntry(Disk& disk, int entryIndex, const std::string& nameText,
                 const std::string& extText) {
  VolumeState& vs = disk.vs;
  if (entryIndex < 0 || entryIndex >= kDirSlots) return false;
  if (RefuseChangeOverSystemSectors(disk)) return false;
  // Only a name import could have made: no wildcard, path or blank name
  // that DOS could never open.
  if (const std::string bad = NewNameProblem(nameText, extText); !bad.empty()) {
    ShowBox(disk.Host(), MessageId::kRenameBadName,
            {"'" + AtariNameToDisplay(nameText, extText) + "': " + bad});
    return false;
  }
  const std::string name = FormatAtariName(nameText, extText);
  int freeSlot = -1;
  const int found = FindEntry(disk, name, freeSlot);
  if (found >= 0 && found != entryIndex &&
      ShowBox(disk.Host(), MessageId::kRenameClash, {name}) != Answer::kYes) {
    return false;
  }
  DirEntry entry = ReadDirEntry(vs, entryIndex);
  entry.atariName = name;
  WriteDirEntry(vs, entryIndex, entry);
  return Proceed(vs, SaveVolume(vs));
}

}  // namespace veltor
