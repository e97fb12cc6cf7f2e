// The DOS 2 family (DOS 2.0S, DOS 2.5, MyDOS) behind the file-system seam:
// each call is the family's own operation on the Disk the unit owns, with
// its questions and messages as they always were.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/dos2/disk.h"
#include "fs/file_system.h"

namespace veltor {

struct SectorMap;

class Dos2FileSystem : public FileSystem {
 public:
  // Takes the opened device over; Mount() reads the volume from it.
  explicit Dos2FileSystem(SectorDevice&& device);

  // The VTOC and the root directory: kDone, or kReadOnly when the user chose
  // read-only for a bad sector count. The other failures end the run, as
  // they always have.
  Status Mount();

  FsCapabilities Capabilities() const override;
  FsVolumeSummary Summary() const override;

  Status List(std::vector<FsEntry>* entries) override;
  Status EnterDirectory(int index) override;
  Status LeaveDirectory() override;
  Status ReadAgain(bool fromRoot) override;
  std::string PathText() const override;

  Status ReadFile(int index, std::vector<uint8_t>* bytes) override;
  Status WriteFile(const std::string& label, std::unique_ptr<RawFile> source,
                   const std::string& storedName) override;
  Status Delete(int index) override;
  Status Rename(int index, const std::string& storedName) override;
  Status MakeDirectory(const std::string& storedName) override;
  Status RemoveDirectory(int index) override;
  Status SetLocked(int index, bool locked) override;

  Status Check(bool fix, FsCheckReport* report) override;
  Status MapSectors(FsSectorMap* map) override;
  std::string AllocationDumpText() override;
  unsigned FreeSectors() const override;

  SectorDevice& Device() override { return disk_.vs.Device(); }
  const SectorDevice& Device() const override { return disk_.vs.Device(); }
  // Silent: a damaged chain gives nullopt without a box.
  std::optional<uint64_t> FileLength(int index) override;

  // The family's own state, for what has not moved behind the seam yet (the
  // VTOC dump, the write-protect switch, the window's observers) and for tests.
  Disk& disk() { return disk_; }
  const Disk& disk() const { return disk_; }

 private:
  // Slot `index` holds an entry of the current directory (not deleted).
  bool InUse(int index) const;
  // What an operation came to: the family's operations show their own
  // messages, but a failed save or mount (kept in the volume state) travels
  // up with its message, for the front end to end the run with.
  Status Outcome(Result result);
  Status Outcome(const Status& status);

  Disk disk_;
};

// The family's walk (fs/dos2/sector_map.h) as the seam gives it.
void FillSectorMap(const SectorMap& walked, FsSectorMap* map);

// What a volume of the family can hold: DOS 2.5 no subdirectories.
FsCapabilities Dos2Capabilities(const VolumeState& vs);

// The bid of the family: it mounts any image with room for the VTOC and the
// root directory (check and scan tell a foreign volume from it), so it bids
// lowest.
int BidDos2(SectorDevice& device, std::string* why);
std::unique_ptr<FileSystem> MountDos2(SectorDevice&& device, Status* status);

}  // namespace veltor
