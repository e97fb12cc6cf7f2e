// SpartaDOS and BW-DOS volumes behind the file-system seam: the window and
// the command-line tool list, read and change them through FileSystem, the
// unit's reader (sparta_volume.h) and writer (sparta_writer.h) doing the
// work. SpartaDOS X's 512-byte volumes are read, never written.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/file_system.h"
#include "fs/sparta/sparta_dump.h"
#include "fs/sparta/sparta_volume.h"
#include "fs/sparta/sparta_writer.h"
#include "image/sector_device.h"
#include "platform/platform.h"

namespace veltor {

// The date and time new entries get: the host's local time by default,
// fixed in tests.
using FsClock = std::function<FsDateTime()>;
FsDateTime HostLocalTime();

// The sectors of the volume as the adapter reaches them.
struct SpartaSectors {
  sparta::ReadSectorFn read;
  sparta::WriteSectorFn write;
  // Reads a sector without failing the transfers when it can't (the look
  // for another program's changes).
  sparta::ReadSectorFn peek;
  // Consecutive sectors the same way, in one read; empty: `peek` each.
  sparta::ReadRunFn peekRun;
  // Consecutive sectors in as few transfers as the container allows; empty:
  // one sector at a time.
  sparta::ReadRunFn readRun;
  sparta::WriteRunFn writeRun;
};

class SpartaFileSystem : public FileSystem {
 public:
  // The volume of `device` (its container checked), which it takes over.
  SpartaFileSystem(SectorDevice&& device, sparta::VolumeHeader header,
                   FsClock clock = HostLocalTime);
  // The same over sectors reached another way (tests); `device` still gives
  // the host, the geometry and the read-only state.
  SpartaFileSystem(SectorDevice&& device, sparta::VolumeHeader header, SpartaSectors sectors,
                   FsClock clock);
  // The sector functions reach this object's device.
  SpartaFileSystem(const SpartaFileSystem&) = delete;
  SpartaFileSystem& operator=(const SpartaFileSystem&) = delete;

  FsCapabilities Capabilities() const override;
  FsVolumeSummary Summary() const override;

  Status List(std::vector<FsEntry>* entries) override;
  Status EnterDirectory(int index) override;
  Status LeaveDirectory() override;
  Status ReadAgain(bool fromRoot) override;
  std::string PathText() const override;

  Status ReadFile(int index, std::vector<uint8_t>* bytes) override;
  // A file's chain read in runs a block at a time (a directory whole, as
  // ReadFile reads it).
  Status ReadFileInBlocks(int index, const FileBlockSink& sink) override;
  Status WriteFile(const std::string& label, std::unique_ptr<RawFile> source,
                   const std::string& storedName) override;
  Status Delete(int index) override;
  Status Rename(int index, const std::string& storedName) override;
  Status MakeDirectory(const std::string& storedName) override;
  Status RemoveDirectory(int index) override;
  Status SetLocked(int index, bool locked) override;
  void StampNewEntries(const std::optional<FsDateTime>& when) override { stamp_ = when; }

  Status Check(bool fix, FsCheckReport* report) override;
  Status MapSectors(FsSectorMap* map) override;
  // Sector 1's table and the bitmap (sparta_dump.h).
  std::string AllocationDumpText() override;
  unsigned FreeSectors() const override;
  FsSinceSeen CompareWithDisk() override;

  SectorDevice& Device() override { return device_; }
  const SectorDevice& Device() const override { return device_; }

  const sparta::Volume& Volume() const { return volume_; }

 private:
  struct Level {
    int map = 0;
    std::string element;  // "GAMES", "GAMES.ARC"
  };

  int CurrentMap() const { return path_.empty() ? volume_.Header().rootMap : path_.back().map; }
  // The entry in use in `slot` of the current directory.
  Status FindEntry(int index, sparta::Entry* entry) const;
  Status RefuseWrite() const;
  // The result of a writer's call, sector 1 read again after it.
  Status Finish(const std::optional<sparta::WriteFailure>& failure, MessageId diskFull,
                MessageId directoryFull, const std::string& shown);
  void ReloadHeader();
  // What CompareWithDisk compares with: sector 1, the bitmap and the
  // current directory's sectors as they are now.
  void RememberWhatIsSeen();
  // The sectors of seenSectors_ as the disk holds them now, each in a slot
  // of the sector size; the index of the first that can't be read (zeros
  // in its slot), or their count.
  size_t PeekSeen(std::vector<uint8_t>* bytes) const;
  sparta::Stamp Now() const;
  Status ReadSource(const std::string& label, RawFile& source, std::vector<uint8_t>* bytes) const;
  // The in-use entry of the current directory named `storedName`, or -1.
  int SlotNamed(const std::string& storedName) const;
  // `bytes` read from `file` as they are written (`file` again, whole,
  // where the old entry must go before the new bytes are in).
  Status ReplaceOrRename(const std::string& label, RawFile& file, const sparta::FileSource& bytes,
                         std::string storedName);

  SectorDevice device_;
  SpartaSectors sectors_;
  sparta::Volume volume_;
  FsClock clock_;
  std::optional<FsDateTime> stamp_;  // in place of the clock's
  std::vector<Level> path_;
  std::vector<int> seenSectors_;
  std::vector<uint8_t> seenBytes_;
  // A listing's sector counts need every file's maps walked. Walked once
  // and kept while sector 1, the bitmap and the current directory read as
  // they did then (what seenBytes_ holds): every change a DOS makes to a
  // chain changes one of them. By first map; never kept without `peek`.
  uint32_t SectorsOf(int firstMap);
  void KeepCountOf(const sparta::Writer::WrittenChain& chain);
  std::map<int, uint32_t> chainSectors_;
  std::vector<uint8_t> countsSeen_;
  std::vector<int> countsSectors_;
};

// The bid (fs/file_systems.h): kBidSignature when sector 1 of `device`
// marks a SpartaDOS volume that fits the image, else kBidNone and `*why`.
int BidSparta(SectorDevice& device, std::string* why);
std::unique_ptr<FileSystem> MountSparta(SectorDevice&& device, Status* status);

}  // namespace veltor
