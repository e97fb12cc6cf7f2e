// MyDOS subdirectories (make, enter, leave) and renaming.
#include "dos/disk.h"

namespace veltor {

namespace {

void MkdirError(Platform& ui, const char* text) {
  ui.ShowMessage(text, "Mkdir error", Icon::kError, Buttons::kOk);
}

// "GAMES.ARC" of the cleaned name fields; name and extension run together
// when the name has 8 characters.
std::string PathElement(const uint8_t* entry) {
  char name[kNameLength], ext[kExtLength];
  std::string element(name, CleanNameField(entry + kEntryName, kNameLength, name));
  const size_t extLength = CleanNameField(entry + kEntryExt, kExtLength, ext);
  // Without an extension no dot is added, so the element is just "GAMES".
  if (extLength > 0) {
    if (element.size() < static_cast<size_t>(kNameLength)) element += ".";
    element.append(ext, extLength);
  }
  return element;
}

}  // namespace

// Ends every level with a slash, as in "GAMES/SUB/"; in the root the text is empty.
std::string DirPathStack::PathText() const {
  std::string text;
  for (int i = 0; i < depth && i < kMaxDirDepth; ++i) text += pathName[static_cast<size_t>(i)] + "/";
  return text;
}

// Finds a slot and eight sectors before asking for the name, and changes the volume only once the
// name is accepted. Cancelling or failing before that leaves the image as it was.
void MakeDirectory(Disk& disk) {
  VolumeState& vs = disk.vs;
  Platform& ui = disk.Host();
  // The sectors are zero-filled at once: never on a protected image.
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return;
  }
  if (RefuseChangeOverSystemSectors(disk)) return;
  int slot = -1;
  // Called for the free slot it reports in `slot`, not for a match.
  FindEntry(disk, "", slot);
  if (slot < 0) {
    MkdirError(ui, "Directory structure is full.");
    return;
  }

  // The lowest run of eight consecutive free sectors from sector 4.
  int freeCount = 0, run = 0, expected = 4, first = -1;
  for (int s = FindFreeSector(vs, 4); s >= 0; s = FindFreeSector(vs, s + 1)) {
    ++freeCount;
    // A gap starts the run again at 1. With 4, 5 and 9 to 16 free, the run reaches 2, restarts at
    // 9 and is 8 at sector 16, so `first` is 16 - 7 = 9.
    run = s == expected ? run + 1 : 1;
    if (run == kDirSectorCount) {
      first = s - (kDirSectorCount - 1);
      break;
    }
    expected = s + 1;
  }
  // The search ended without a break, so freeCount covers all free sectors from 4 on and can tell
  // a full disk from too few or scattered sectors.
  if (first < 0) {
    MkdirError(ui, freeCount == 0 ? "Atari disk is full."
                   : freeCount < kDirSectorCount
                       ? "There isn't enough free sectors for making directory."
                       : "There isn't enough free sequential sectors for making directory.");
    return;
  }

  MakeDirDialogData dialog;
  dialog.pathLabel = disk.dirPath.PathText();
  if (ui.ShowMakeDirDialog(dialog) != DialogResult::kOk) return;
  const std::string name = FormatAtariName(dialog.nameText, dialog.extText);
  if (name.find_first_not_of(" \t\r\n\v\f") == std::string::npos) {
    MkdirError(ui, "Empty directory name.");
    return;
  }

  // Zeroing clears old file data that would otherwise be read as directory entries.
  for (int s = first; s < first + kDirSectorCount; ++s) {
    ZeroSector(vs, s);
    MarkSector(vs, s, false);
  }
  WriteDirEntry(vs, slot, {kFlagSubdir, kDirSectorCount, static_cast<uint16_t>(first), name});
  SaveVolume(vs);
  ListDirectory(disk);
}

// Pushes the name and the current directory onto the path, then mounts with the new directory.
// Slots out of range, entries that aren't subdirectories and a full path stack are ignored.
void EnterDirectory(Disk& disk, int slot) {
  VolumeState& vs = disk.vs;
  DirPathStack& path = disk.dirPath;
  if (slot < 0 || slot >= kDirSlots) return;
  const DirEntry entry = ReadDirEntry(vs, slot);
  if (!IsSubdirectory(entry)) return;
  // Only a start beyond the volume is passed over here; a directory that
  // runs past its end is the mount's "doesn't contain all the necessary
  // directory sectors".
  if (entry.startSector >= vs.maxSector || path.depth >= kMaxDirDepth) return;
  // Read the name before mounting: afterwards the slot refers to the new directory's entries.
  path.pathName[static_cast<size_t>(path.depth)] = PathElement(EntryBytes(vs, slot));
  path.parentDir[static_cast<size_t>(path.depth)] = vs.currentDir;
  ++path.depth;
  vs.currentDir = entry.startSector;
  MountVolume(vs);
  ListDirectory(disk);
}

// Undoes one EnterDirectory. The depth is lowered first, because the parent was stored at the
// index before the increment; in the root nothing happens.
void LeaveDirectory(Disk& disk) {
  DirPathStack& path = disk.dirPath;
  if (path.depth <= 0) return;
  --path.depth;
  disk.vs.currentDir = path.parentDir[static_cast<size_t>(path.depth)];
  MountVolume(disk.vs);
  ListDirectory(disk);
}

// Returns true only after the new name is saved, and false for a bad index, a refused change or a
// declined warning. The listing is not rebuilt here, so callers that show it must do so.
bool RenameEntry(Disk& disk, int entryIndex, const std::string& nameText,
                 const std::string& extText) {
  VolumeState& vs = disk.vs;
  if (entryIndex < 0 || entryIndex >= kDirSlots) return false;
  if (RefuseChangeOverSystemSectors(disk)) return false;
  const std::string name = FormatAtariName(nameText, extText);
  int freeSlot = -1;
  const int found = FindEntry(disk, name, freeSlot);
  // Finding the entry itself is no conflict, so saving an unchanged name asks nothing. Answering
  // yes for another entry leaves two entries with the same name.
  if (found >= 0 && found != entryIndex &&
      disk.Host().ShowMessage("Name '" + name + "' exist. Rename really?", "Rename warning",
                            Icon::kQuestion, Buttons::kYesNo) != Answer::kYes) {
    return false;
  }
  // Reads the whole entry first so that the flags, sector count and start sector are written back
  // unchanged.
  DirEntry entry = ReadDirEntry(vs, entryIndex);
  entry.atariName = name;
  WriteDirEntry(vs, entryIndex, entry);
  SaveVolume(vs);
  return true;
}

}  // namespace veltor
