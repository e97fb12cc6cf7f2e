// The container and single-sector transfers of the sector device.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/container.h"
#include "image/sector_device.h"
#include "platform/status.h"

namespace veltor {

// The data size an ATR header records (bytes 2-3 and 6, in paragraphs).
int64_t AtrHeaderDataBytes(const std::array<uint8_t, kAtrHeaderLength>& header);
// Writes the magic, the data size in paragraphs and the sector size into the
// first 16 bytes at `header`; the other bytes stay as they are.
void PutAtrHeader(uint8_t* header, int64_t dataSize, int sectorSize);
// Sectors a data area of `dataSize` bytes holds in the given layout (not
// limited to 65535); 0 when it holds less than the boot sectors.
int64_t SectorsInData(int64_t dataSize, int sectorSize, bool fullSizeBootSectors);

// Sets imageKind and headerLength from the path's extension (.atr, .xfd):
// the kind a new image of that name gets. Opening decides by the bytes.
void DetectImageKind(SectorDevice& dev, const std::string& path);
bool IsXfdSize(int64_t bytes);
// Chooses the container of the open file by the bids of the unit table
// (image/containers.cc) and takes its size, header, boot-sector layout and
// geometry. A mount of the file the container already serves keeps it. A
// refused container: the Status carries its message.
Status CheckContainer(SectorDevice& dev);
// Stores the changes a decoded container holds (a DCM archive is written
// anew beside the old one and put in its place); Ok at once for a container
// written in place and when nothing changed.
Status CommitChanges(SectorDevice& dev);
// The image file as stored (a DCM archive, not the disk decoded from it):
// what a copy of the image copies.
RawFile& StoredImageFile(SectorDevice& dev);
// Why `sector` has no data to give (a bad sector of an ATX or PRO image);
// nullptr for one that reads as any other.
const char* SectorFault(const SectorDevice& dev, int sector);
// "ATR", "XFD", "DCM", ...: the container of the open file ("" before one
// is chosen).
std::string ContainerName(const SectorDevice& dev);
// length 0 = the sector's natural size. Return the bytes moved, 0 on failure.
int ReadSector(SectorDevice& dev, uint8_t* buffer, int sector, int length, bool allowBeyondMax);
int WriteSector(SectorDevice& dev, const uint8_t* buffer, int sector, int length,
                bool allowBeyondMax);

// Consecutive sectors move in one transfer each run, at most this many bytes.
inline constexpr int kSectorRunBytes = 256 * 1024;
// How many of the `count` sectors from `first` on lie back to back in the
// file at the volume's sector size and within the volume: the part of the
// range one transfer can move. 0 when `first` itself can't.
int RunnableSectors(const SectorDevice& dev, int first, int count);
// Moves `count` sectors from `first` on in one call, each dev.sectorSize
// bytes, back to back in `buffer`; RunnableSectors must allow all of them.
// False on failure (then every later transfer fails, as for ReadSector).
bool ReadSectorRun(SectorDevice& dev, uint8_t* buffer, int first, int count);
// As ReadSectorRun, but a failed read leaves the stream as it was: for a
// read ahead of what is asked for, whose caller then reads less.
bool TryReadSectorRun(SectorDevice& dev, uint8_t* buffer, int first, int count);
bool WriteSectorRun(SectorDevice& dev, const uint8_t* buffer, int first, int count);

// Writes sectors in the order they are put, joining consecutive ones into
// one call: a run goes to the file when its last sector is put, which is
// when that sector would have been written on its own, so the order of the
// writes around it stays.
class SectorRunWriter {
 public:
  explicit SectorRunWriter(SectorDevice& dev) : dev_(dev) {}
  // Queues `sector` (its natural size from `data`); `nextSector` is the one
  // that will be put after it (0: none). The run is written now unless
  // `nextSector` extends it. False when a write failed.
  bool Put(int sector, const uint8_t* data, int nextSector);
  // Where `sector`'s bytes are to be built: its place in the run being
  // gathered when it continues the run (or starts one), else a buffer of
  // its own. Commit then queues it as Put does, without a copy.
  uint8_t* Slot(int sector) {
    if (count_ > 0 && sector == first_ + count_) {
      return run_.data() + static_cast<size_t>(count_) * static_cast<size_t>(dev_.sectorSize);
    }
    return FirstSlot(sector);
  }
  bool Commit(int sector, int nextSector);
  // Writes what is queued; false when that failed.
  bool Flush();

 private:
  bool Continues(int sector) const;
  // Slot for a sector that doesn't continue a queued run.
  uint8_t* FirstSlot(int sector);

  SectorDevice& dev_;
  std::vector<uint8_t> run_;
  std::vector<uint8_t> single_;  // a sector that doesn't continue the run
  int first_ = 0;
  int count_ = 0;
  int limit_ = 0;  // the sectors the run from first_ can hold
};

bool WriteAtrHeader(SectorDevice& dev);
void CloseImage(SectorDevice& dev);
// "Atari disk file is READ ONLY.", and the reason for a platform that tells
// it apart (Platform::ExplainReadOnly).
void ReportReadOnly(SectorDevice& dev);

}  // namespace veltor
