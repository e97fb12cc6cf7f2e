// A mounted image with the DOS layer's state (Disk), plus helpers that lay
// entries and sector chains on it byte by byte, sound or damaged.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/bitmap.h"
#include "tests/support/faulty_file.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/mounted_image.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"

namespace veltor {
// Export outcomes readable in test failures.
inline std::ostream& operator<<(std::ostream& os, const ExportOutcome& outcome) {
  return os << outcome.result << ", " << outcome.bytes << " bytes";
}
}  // namespace veltor

namespace veltor::test {

// What an export that wrote the whole file, `bytes` long, gives.
inline ExportOutcome Exported(int64_t bytes) { return {Result::kDone, bytes}; }

class RecordingListingObserver : public ListingObserver {
 public:
  void ListingChanged(const Listing& listing) override { shown.push_back(listing); }
  std::vector<Listing> shown;
};

struct MountedDisk : ImageInFolder {
  RecordingListingObserver listings;
  Disk disk;

  MountedDisk() { disk.listingObserver = &listings; }
  VolumeState& State() override { return disk.vs; }
  VolumeState& vs() { return disk.vs; }

  // Opens a formatted volume whose file obeys `faults` (which must outlive
  // the test) from the first transfer on.
  void OpenWithFaults(const FixtureShape& shape, const Faults& faults) {
    path = dir.File("disk.atr");
    WriteHostFile(path, BuildFormattedImage(shape));
    InjectFaults(ui, path, faults);
    OpenPath(path);
  }

  // Mounts again: what is on the image, not what is in memory.
  void Remount() { MountVolumeOrEnd(disk.vs); }

  // A host file in the test folder.
  std::string HostFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string p = dir.File(name);
    WriteHostFile(p, bytes);
    return p;
  }

  // Stores an entry in the directory buffer (saved by the next SaveVolume).
  void PutEntry(int slot, uint8_t flags, uint16_t count, uint16_t start,
                const std::string& atariName) {
    WriteDirEntry(disk.vs, slot, {flags, count, start, atariName});
  }

  // An empty subdirectory over sectors start..start+7, listed in `slot`,
  // saved with the VTOC.
  void PutEmptySubdir(int slot, int start, const std::string& name) {
    const std::vector<uint8_t> zeros(256, 0);
    for (int s = start; s < start + 8; ++s) {
      if (!WriteSector(disk.vs, zeros.data(), s, 0, false)) {
        throw std::runtime_error("can't write sector " + std::to_string(s));
      }
      MarkSector(disk.vs, s, false);
    }
    PutEntry(slot, kFlagSubdir, 8, static_cast<uint16_t>(start), name);
    SaveVolumeOrEnd(disk.vs);
  }

  // Writes one data sector straight to the image.
  void PutDataSector(int sector, const std::vector<uint8_t>& data, uint16_t next,
                     int fileNumber, bool wideLinks = false, int byteCount = -1) {
    std::vector<uint8_t> buf(static_cast<size_t>(disk.vs.sectorSize), 0);
    std::copy(data.begin(), data.end(), buf.begin());
    PutSectorLink(buf.data(), disk.vs.sectorSize,
                  wideLinks ? LinkForm::kWide : LinkForm::kFileNumber, fileNumber, next,
                  static_cast<uint8_t>(byteCount < 0 ? data.size() : byteCount));
    if (!WriteSector(disk.vs, buf.data(), sector, 0, false)) {
      throw std::runtime_error("can't write sector " + std::to_string(sector));
    }
  }

  // A chain over `sectors` (marked used), `perSector` bytes of `fill` in each;
  // the entry goes into `slot` and everything is saved.
  void PutFile(int slot, const std::string& atariName, const std::vector<int>& sectors,
               int perSector = 10, uint8_t fill = 'x', bool wideLinks = false) {
    for (size_t i = 0; i < sectors.size(); ++i) {
      const uint16_t next = i + 1 < sectors.size() ? static_cast<uint16_t>(sectors[i + 1]) : 0;
      PutDataSector(sectors[i], std::vector<uint8_t>(static_cast<size_t>(perSector), fill), next,
                    slot, wideLinks);
      MarkSector(disk.vs, sectors[i], false);
    }
    PutEntry(slot, wideLinks ? 0x46 : kFlagNewFile, static_cast<uint16_t>(sectors.size()),
             sectors.empty() ? 0 : static_cast<uint16_t>(sectors[0]), atariName);
    SaveVolumeOrEnd(disk.vs);
  }

  // Byte offset of a sector in the image file.
  int64_t Offset(int sector) const {
    return LocateSector(disk.vs.headerLength, disk.vs.sectorSize, disk.vs.fullSizeBootSectors,
                        sector)
        .offset;
  }

  std::vector<uint8_t> ReadRaw(int sector) {
    std::vector<uint8_t> buf(256, 0);
    const int n = ReadSector(disk.vs, buf.data(), sector, 0, false);
    buf.resize(static_cast<size_t>(n));
    return buf;
  }
};

// Host-file bytes 0, 1, 2, ... (mod 251, so sector boundaries don't repeat).
inline std::vector<uint8_t> Ramp(size_t n, int seed = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i + static_cast<size_t>(seed)) % 251);
  return v;
}

}  // namespace veltor::test
