// The link in the last three bytes of every data sector, and the sectors
// new data may use.
//   DOS 2 form:  [file number << 2 | next bits 9-8] [next bits 7-0] [byteCount]
//   16-bit form: [next high byte] [next low byte] [byteCount]
#pragma once

#include <cstdint>

#include "fs/dos2/mount.h"

namespace veltor {

// SectorLink: offsets from the end of a data sector.
inline constexpr int kLinkSize = 3;
inline constexpr int kLinkNextHigh = 3;  // sectorSize - 3
inline constexpr int kLinkNextLow = 2;   // sectorSize - 2
inline constexpr int kLinkByteCount = 1; // sectorSize - 1
// The DOS 2 form names sectors with 10 bits.
inline constexpr int kDos2LinkMaxSector = 1023;

// The link in the last three bytes of a data sector.
struct SectorLink {
  uint16_t next = 0;    // 0 ends the chain
  uint8_t byteCount = 0;
  int fileNumber = -1;  // DOS 2 form: the owning slot; -1 in the 16-bit form
};
// Built from scalars in one go: filled field by field, the struct went
// through the stack, and every link of a walk waited on those stores.
inline SectorLink ReadSectorLink(const uint8_t* sector, int sectorSize, LinkForm form) {
  const unsigned high = sector[sectorSize - kLinkNextHigh];
  const unsigned low = sector[sectorSize - kLinkNextLow];
  const uint8_t byteCount = sector[sectorSize - kLinkByteCount];
  if (form == LinkForm::kWide) {
    return SectorLink{static_cast<uint16_t>(high << 8 | low), byteCount, -1};
  }
  return SectorLink{static_cast<uint16_t>((high & 0x03) << 8 | low), byteCount,
                    static_cast<int>(high >> 2)};
}
// `fileNumber` is used by the DOS 2 form only.
void PutSectorLink(uint8_t* sector, int sectorSize, LinkForm form, int fileNumber,
                   uint16_t next, uint8_t byteCount);

// Writes zeros over the whole sector. A failure is left to the stream's
// failing state: the operation's final SaveVolume reports it.
void ZeroSector(VolumeState& vs, int sector);

// The lowest free sector from `start` that can hold new file data: on a
// volume with DOS 2 links nothing above sector 1023 qualifies
// (Dos2Layout::LastDataSector). -1 when none.
int FindFreeDataSector(const VolumeState& vs, int start);

}  // namespace veltor
