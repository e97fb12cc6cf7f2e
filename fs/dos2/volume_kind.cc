#include "fs/dos2/volume_kind.h"

#include <algorithm>

#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"

namespace veltor {

namespace {

// Flag bits DOS 2, DOS 2.5 and MyDOS write into a used entry.
constexpr uint8_t kFlagOpenOutput = 0x01;
constexpr uint8_t kFlagDos2 = 0x02;
constexpr uint8_t kFlagLocked = 0x20;
constexpr uint8_t kFlagInUse = 0x40;
// DOS 2.0S counts 707 sectors on a 720-sector disk; MyDOS formats it with
// sector 720 in use as well (708).
constexpr int kDos2Total = 707;
constexpr uint8_t kKnownFlags =
    kFlagOpenOutput | kFlagDos2 | kFlagLinks16 | kFlagSubdir | kFlagLocked | kFlagInUse;

bool PrintableName(const uint8_t* entry) {
  for (int i = 0; i < kAtariNameLength; ++i) {
    const uint8_t c = entry[kEntryName + i];
    if (c < 0x20 || c > 0x7E) return false;
  }
  return entry[kEntryName] != ' ';
}

bool WellFormed(int highest, const uint8_t* entry) {
  const uint8_t flags = entry[kEntryFlags];
  // DOS 2.5 marks a file with sectors above 720 by $03, without the in-use bit.
  const bool dos25Upper = (flags & kFlagNewFileUpper) == kFlagNewFileUpper;
  if ((flags & ~kKnownFlags) != 0 || ((flags & (kFlagInUse | kFlagSubdir)) == 0 && !dos25Upper)) {
    return false;
  }
  const uint16_t start = Get16(entry + kEntryStartSector);
  // An empty file may own no sector at all.
  const bool empty = start == 0 && Get16(entry + kEntrySectorCount) == 0;
  return (empty || (start >= 4 && start <= highest)) && PrintableName(entry);
}

}  // namespace

DosIdentity IdentifyDos(const VolumeState& vs) {
  DosIdentity id;
  // A DOS 2.5 volume counts sectors 720-1023 in sector 1024, and every
  // volume keeps at least the boot sectors, the VTOC and the directory.
  // A file cut short still carries the VTOC of the whole volume its ATR
  // header records.
  const int64_t recorded =
      vs.imageKind == kKindAtr
          ? SectorsInData(AtrHeaderDataBytes(vs.atrHeader), vs.sectorSize, vs.fullSizeBootSectors)
          : 0;
  const int64_t made = std::max<int64_t>(vs.maxSector, recorded);
  const int highest = vs.dos25 ? 1023 : static_cast<int>(std::min<int64_t>(65535, made));
  if (vs.totalSectors < 3 || vs.totalSectors > highest) {
    id.reason = "the VTOC counts " + std::to_string(vs.totalSectors) +
                " sectors in all, not 3 to " + std::to_string(highest);
    return id;
  }
  const int freeCount = vs.freeLower + vs.freeUpper;
  // Free counters a little above the total are damage (a sector freed
  // twice); above the volume they are no counters.
  if (freeCount > highest) {
    id.reason = "the VTOC counts " + std::to_string(freeCount) + " free sectors of " +
                std::to_string(vs.totalSectors);
    return id;
  }
  // Type 2 for DOS 2 and DOS 2.5; MyDOS writes up to $23 on its largest
  // volumes.
  if (vs.vtocType == 0 || vs.vtocType > MyDosVtocType(65535)) {
    id.reason = "the VTOC type is " + HexByte(vs.vtocType);
    return id;
  }
  int used = 0, malformed = 0;
  bool subdirectories = false;
  for (int slot = 0; slot < kDirSlots; ++slot) {
    const uint8_t* entry = EntryBytes(vs, slot);
    const uint8_t flags = entry[kEntryFlags];
    if (flags == kFlagNeverUsed) break;
    if (flags & kFlagDeleted) continue;
    ++used;
    if (!WellFormed(highest, entry)) ++malformed;
    if (IsSubdirectory(flags)) subdirectories = true;
  }
  // A damaged disk of ours may hold a bad entry or two; a foreign one gives
  // garbage nearly everywhere.
  if (malformed > 0 && malformed * 2 > used) {
    id.reason = std::to_string(malformed) + " of " + std::to_string(used) +
                " used root directory entries are not DOS entries";
    return id;
  }
  if (vs.dos25) {
    id.kind = DosKind::kDos25;
  } else if (vs.vtocSectorCount == 1 && vs.sectorSize == 128 && !subdirectories &&
             vs.totalSectors <= kDos2Total) {
    id.kind = DosKind::kDos2;
  } else {
    id.kind = DosKind::kMyDos;
  }
  return id;
}

const char* DosKindName(DosKind kind) {
  switch (kind) {
    case DosKind::kDos2: return "DOS 2.0S";
    case DosKind::kDos25: return "DOS 2.5";
    case DosKind::kMyDos: return "MyDOS";
    case DosKind::kForeign: break;
  }
  return "foreign";
}

std::string ForeignVolumeText(const DosIdentity& identity) {
  return "not an Atari DOS 2, DOS 2.5 or MyDOS volume: " + identity.reason;
}

}  // namespace veltor
