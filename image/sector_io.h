// The container and single-sector transfers of the sector device.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "image/volume.h"

namespace veltor {

struct SectorPlace {
  int64_t offset;
  int size;
};
// The one place that knows where a sector lies in the file. `size` is the
// natural length: 128 for sectors 1-3 in either boot-sector layout.
SectorPlace LocateSector(int headerLength, int sectorSize, bool fullSizeBootSectors, int sector);

// The data size an ATR header records (bytes 2-3 and 6, in paragraphs).
int64_t AtrHeaderDataBytes(const std::array<uint8_t, kAtrHeaderLength>& header);
// Writes the magic, the data size in paragraphs and the sector size into the
// first 16 bytes at `header`; the other bytes stay as they are.
void PutAtrHeader(uint8_t* header, int64_t dataSize, int sectorSize);
// Sectors a data area of `dataSize` bytes holds in the given layout (not
// limited to 65535); 0 when it holds less than the boot sectors.
int64_t SectorsInData(int64_t dataSize, int sectorSize, bool fullSizeBootSectors);

// Sets imageKind and headerLength from the path's extension.
void DetectImageKind(SectorDevice& dev, const std::string& path);
bool IsXfdSize(int64_t bytes);
// The kind the open file's bytes claim, over the name's: an ATR header
// (magic $0296) makes it an ATR whatever the name, unless the name says XFD
// and the size is one of XFD's (a boot sector may begin with those bytes).
// Leaves the name's kind otherwise. The header is read once, here: true
// when its 16 bytes were read (then in atrHeader for an ATR). CheckContainer
// runs it first.
bool BidForImageKind(SectorDevice& dev, int64_t fileSize);
// Start values of a run before the first mount.
void ResetVolumeState(VolumeState& vs);
// Opens imagePath (read-write, else read-only; only read-only when
// `readOnlyRequested`) and mounts it; ends the program when the file cannot
// be opened. An empty path is the caller's case.
// kDone, or kReadOnly when the mount turned a writable image read-only.
Result OpenImage(VolumeState& vs, bool readOnlyRequested = false);
// Size, header, boot-sector layout and geometry; ends the program on a bad
// container.
void CheckContainer(SectorDevice& dev);
// length 0 = the sector's natural size. Return the bytes moved, 0 on failure.
int ReadSector(SectorDevice& dev, uint8_t* buffer, int sector, int length, bool allowBeyondMax);
int WriteSector(SectorDevice& dev, const uint8_t* buffer, int sector, int length,
                bool allowBeyondMax);
bool WriteAtrHeader(SectorDevice& dev);
void CloseImage(SectorDevice& dev);
// "Atari disk file is READ ONLY.", and the reason for a platform that tells
// it apart (Platform::ExplainReadOnly).
void ReportReadOnly(SectorDevice& dev);

}  // namespace veltor
