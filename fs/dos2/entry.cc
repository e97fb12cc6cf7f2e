// Directory entries and sector links as bytes; helpers for data sectors.
#include "fs/dos2/directory.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fs/dos2/entry.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/bitmap.h"

namespace veltor {

DirEntry ReadDirEntry(const VolumeState& vs, int slot) {
  const uint8_t* e = EntryBytes(vs, slot);
  DirEntry entry;
  entry.flags = e[kEntryFlags];
  entry.sectorCount = Get16(e + kEntrySectorCount);
  entry.startSector = Get16(e + kEntryStartSector);
  entry.atariName.assign(reinterpret_cast<const char*>(e + kEntryName), kAtariNameLength);
  return entry;
}

// Pads the stored name with blanks to 11 bytes and cuts a longer one there, so "AB" becomes AB and
// nine spaces. The bytes change in the buffer behind EntryBytes; no sector is written here.
void WriteDirEntry(VolumeState& vs, int slot, const DirEntry& entry) {
  uint8_t* e = EntryBytes(vs, slot);
  e[kEntryFlags] = entry.flags;
  Put16(e + kEntrySectorCount, entry.sectorCount);
  Put16(e + kEntryStartSector, entry.startSector);
  std::memset(e + kEntryName, ' ', kAtariNameLength);
  const size_t n = std::min<size_t>(entry.atariName.size(), kAtariNameLength);
  std::memcpy(e + kEntryName, entry.atariName.data(), n);
}

void PutSectorLink(uint8_t* sector, int sectorSize, LinkForm form, int fileNumber,
                   uint16_t next, uint8_t byteCount) {
  // The narrow form packs the file number into the upper six bits and bits 8-9 of `next` into the
  // lower two: file 5 with next 720 (0x2D0) gives 0x16, then 0xD0 in the low byte. A sector above
  // 1023 would lose its upper bits there. The wide form uses the whole byte for `next` and ignores
  // `fileNumber`.
  const uint8_t high = form == LinkForm::kWide ? static_cast<uint8_t>(next >> 8)
                               : static_cast<uint8_t>(fileNumber << 2 | ((next >> 8) & 0x03));
  sector[sectorSize - kLinkNextHigh] = high;
  sector[sectorSize - kLinkNextLow] = static_cast<uint8_t>(next & 0xFF);
  sector[sectorSize - kLinkByteCount] = byteCount;
}

void ZeroSector(VolumeState& vs, int sector) {
  static const std::array<uint8_t, 256> kZeros{};
  WriteSector(vs, kZeros.data(), sector, 0, false);
}

int FindFreeDataSector(const VolumeState& vs, int start) {
  const int s = FindFreeSector(vs, start);
  // The lowest free sector is above the limit, so every later one is too.
  if (s > vs.layout.LastDataSector(vs.maxSector)) return -1;
  return s;
}

}  // namespace veltor
