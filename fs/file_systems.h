// The table of file-system units: each names itself, bids on an opened
// image (how strongly its bytes say the volume is one of the unit's), and
// mounts it behind the seam (fs/file_system.h). The highest bid mounts; a
// new file system is one unit and one line of the table (file_systems.cc).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"
#include "image/sector_device.h"
#include "platform/platform.h"

namespace veltor {

// Bid strengths. A unit that recognises its volume by a signature bids
// kBidSignature; the DOS 2 family, which mounts anything with room for a
// VTOC, bids kBidFallback.
inline constexpr int kBidNone = 0;
inline constexpr int kBidFallback = 1;
inline constexpr int kBidSignature = 10;

struct FileSystemUnit {
  const char* name;
  // How strongly the unit claims the volume of `device` (its container
  // checked, its geometry known); kBidNone with the reason in `*why` when
  // not at all. Reads sectors, changes nothing.
  int (*bid)(SectorDevice& device, std::string* why);
  // The volume behind the seam. The file system takes the device over (it
  // owns what it needs); `*status`: kDone, kReadOnly when the mount turned
  // the image read-only, else why it couldn't be mounted (then null).
  std::unique_ptr<FileSystem> (*mount)(SectorDevice&& device, Status* status);
};

// Every unit, in the order ties are settled (the first wins).
const std::vector<FileSystemUnit>& FileSystemUnits();

// The unit with the highest bid on `device`, or null with the reasons
// every unit gave, one per line.
const FileSystemUnit* ChooseFileSystem(SectorDevice& device, std::string* why);

// Opens the image at `path` as the front ends do: read-write where it may
// be (read-only when `readOnlyRequested`), the container checked, then the
// volume mounted by the unit with the highest bid. kDone or kReadOnly with
// `*fs` set; a file that can't be opened at all, a volume no unit claims,
// a failing container or mount are failures that end the run
// (Status::Fatal) with the box they always had: the front end ends it.
Status OpenFileSystem(Platform& host, const std::string& path, bool readOnlyRequested,
                      std::unique_ptr<FileSystem>* fs);

}  // namespace veltor
