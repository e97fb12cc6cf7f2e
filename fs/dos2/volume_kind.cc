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

// What the screen of the main VTOC and the root directory learnt, for the
// bids.
struct ScreenedVolume {
  const VolumeState& vs;
  bool subdirectories = false;
};

// Why the volume is none of the family's ("" when it may be one): the
// VTOC's total and free counters must fit the geometry, its type be one DOS
// writes (1 to $23) and most used root entries be well-formed.
std::string ForeignReason(ScreenedVolume& volume) {
  const VolumeState& vs = volume.vs;
  // A DOS 2.5 volume counts sectors 720-1023 in sector 1024, and every
  // volume keeps at least the boot sectors, the VTOC and the directory.
  // A file cut short still carries the VTOC of the whole volume its ATR
  // header records.
  const int64_t recorded =
      vs.imageKind == kKindAtr
          ? SectorsInData(AtrHeaderDataBytes(vs.atrHeader), vs.sectorSize, vs.fullSizeBootSectors)
          : 0;
  const int64_t made = std::max<int64_t>(vs.maxSector, recorded);
  const int highest = static_cast<int>(vs.layout.CountableSectors(made));
  if (vs.totalSectors < 3 || vs.totalSectors > highest) {
    return "the VTOC counts " + std::to_string(vs.totalSectors) + " sectors in all, not 3 to " +
           std::to_string(highest);
  }
  const int freeCount = vs.freeLower + vs.freeUpper;
  // Free counters a little above the total are damage (a sector freed
  // twice); above the volume they are no counters.
  if (freeCount > highest) {
    return "the VTOC counts " + std::to_string(freeCount) + " free sectors of " +
           std::to_string(vs.totalSectors);
  }
  // Type 2 for DOS 2 and DOS 2.5; MyDOS writes up to $23 on its largest
  // volumes.
  if (vs.vtocType == 0 || vs.vtocType > MyDosVtocType(65535)) {
    return "the VTOC type is " + HexByte(vs.vtocType);
  }
  int used = 0, malformed = 0;
  for (int slot = 0; slot < kDirSlots; ++slot) {
    const uint8_t* entry = EntryBytes(vs, slot);
    const uint8_t flags = entry[kEntryFlags];
    if (flags == kFlagNeverUsed) break;
    if (flags & kFlagDeleted) continue;
    ++used;
    if (!WellFormed(highest, entry)) ++malformed;
    if (IsSubdirectory(flags)) volume.subdirectories = true;
  }
  // A damaged disk of ours may hold a bad entry or two; a foreign one gives
  // garbage nearly everywhere.
  if (malformed > 0 && malformed * 2 > used) {
    return std::to_string(malformed) + " of " + std::to_string(used) +
           " used root directory entries are not DOS entries";
  }
  return "";
}

// DOS 2.5: the volume was mounted with its second VTOC in sector 1024.
int Dos25Bid(const ScreenedVolume& v) { return v.vs.layout.UpperVtoc() ? 3 : 0; }
// DOS 2.0S: one VTOC sector of a 128-byte volume, no subdirectories, and a
// VTOC that counts at most DOS 2.0S's 707 sectors.
int Dos2Bid(const ScreenedVolume& v) {
  const VolumeState& vs = v.vs;
  return vs.vtocSectorCount == 1 && vs.sectorSize == 128 && !v.subdirectories &&
                 vs.totalSectors <= kDos2Total
             ? 2
             : 0;
}
// MyDOS: every volume of the family that the others leave (its
// single-density disks count 708).
int MyDosBid(const ScreenedVolume&) { return 1; }

// The kinds of the family, each with its bid for a screened volume: the
// highest bid takes it.
struct KindBid {
  DosKind kind;
  const char* name;
  int (*bid)(const ScreenedVolume&);
};
constexpr KindBid kKindBids[] = {
    {DosKind::kDos2, "DOS 2.0S", Dos2Bid},
    {DosKind::kDos25, "DOS 2.5", Dos25Bid},
    {DosKind::kMyDos, "MyDOS", MyDosBid},
};

}  // namespace

DosIdentity IdentifyDos(const VolumeState& vs) {
  DosIdentity id;
  ScreenedVolume volume{vs};
  id.reason = ForeignReason(volume);
  if (!id.reason.empty()) return id;
  int best = 0;
  for (const KindBid& k : kKindBids) {
    if (const int bid = k.bid(volume); bid > best) {
      best = bid;
      id.kind = k.kind;
    }
  }
  return id;
}

const char* DosKindName(DosKind kind) {
  for (const KindBid& k : kKindBids) {
    if (k.kind == kind) return k.name;
  }
  return "foreign";
}

std::string ForeignVolumeText(const DosIdentity& identity) {
  return "not an Atari DOS 2, DOS 2.5 or MyDOS volume: " + identity.reason;
}

}  // namespace veltor
