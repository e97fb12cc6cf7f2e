// SpartaDOS and BW-DOS volumes behind the file-system seam: the window and
// the command-line tool list, read and change them through FileSystem, the
// unit's reader (sparta_volume.h) and writer (sparta_writer.h) doing the
// work. SpartaDOS X's 512-byte volumes are read, never written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"
#include "fs/sparta/sparta_volume.h"
#include "fs/sparta/sparta_writer.h"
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
  std::function<bool()> writable;  // the image can be written now
  int imageSectors = 0;            // the image's geometry, for re-reading sector 1
  int imageSectorSize = 0;
};

class SpartaFileSystem : public FileSystem {
 public:
  SpartaFileSystem(sparta::VolumeHeader header, SpartaSectors sectors, Prompter& ui,
                   FsClock clock = HostLocalTime);

  FsCapabilities Capabilities() const override;
  FsVolumeSummary Summary() const override;

  Status List(std::vector<FsEntry>* entries) override;
  Status EnterDirectory(int index) override;
  Status LeaveDirectory() override;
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
  unsigned FreeSectors() const override;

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
  sparta::Stamp Now() const;
  Status ReadSource(const std::string& label, RawFile& source, std::vector<uint8_t>* bytes) const;
  // The in-use entry of the current directory named `storedName`, or -1.
  int SlotNamed(const std::string& storedName) const;
  Status ReplaceOrRename(const std::string& label, const std::vector<uint8_t>& bytes,
                         std::string storedName);

  sparta::Volume volume_;
  SpartaSectors sectors_;
  Prompter& ui_;
  FsClock clock_;
  std::vector<Level> path_;
};

// The bid: sector 1 of `dev` marks a SpartaDOS volume that fits the image.
// False with `*why` otherwise.
bool BidSparta(SectorDevice& dev, std::string* why);
// The volume of `dev` behind the seam; null (with `*why`) when the bid fails.
std::unique_ptr<FileSystem> MountSparta(SectorDevice& dev, std::string* why);

}  // namespace veltor
