// The table of file-system units and the open path of the front ends.
#include "fs/file_systems.h"

#include <utility>

#include "fs/dos2/dos2_file_system.h"
#include "fs/sparta/sparta_file_system.h"
#include "image/sector_io.h"
#include "platform/messages.h"

namespace veltor {

const std::vector<FileSystemUnit>& FileSystemUnits() {
  static const std::vector<FileSystemUnit> units = {
      {"DOS 2", BidDos2, MountDos2},
      {"SpartaDOS", BidSparta, MountSparta},
  };
  return units;
}

const FileSystemUnit* ChooseFileSystem(SectorDevice& device, std::string* why) {
  const FileSystemUnit* chosen = nullptr;
  int best = kBidNone;
  std::string reasons;
  for (const FileSystemUnit& unit : FileSystemUnits()) {
    std::string reason;
    const int bid = unit.bid(device, &reason);
    if (bid > best) {
      best = bid;
      chosen = &unit;
    } else if (bid == kBidNone) {
      reasons += std::string(unit.name) + ": " + reason + "\n";
    }
  }
  if (!chosen && why) *why = reasons;
  return chosen;
}

namespace {

// Read-write where the file may be written, else read-only with the
// reason; a failure that ends the run when it can't be opened at all.
Status OpenImageFile(SectorDevice& device, bool readOnlyRequested) {
  Platform& host = device.Host();
  OpenError error = OpenError::kNone;
  if (!readOnlyRequested) {
    device.imageFile = host.OpenFile(device.imagePath, OpenMode::kReadWrite, &error);
  }
  if (!device.imageFile && error != OpenError::kIsDirectory) {
    device.readOnly = true;
    device.readOnlyReason = readOnlyRequested           ? ReadOnlyReason::kRequested
                            : error == OpenError::kLocked ? ReadOnlyReason::kLocked
                                                          : ReadOnlyReason::kNotWritable;
    device.imageFile = host.OpenFile(device.imagePath, OpenMode::kReadOnly, &error);
  }
  if (!device.imageFile) return Status::Fatal(MessageId::kImageOpenFailed, {device.imagePath});
  return Status::Ok();
}

// Why no unit takes an image of sectors the DOS 2 family never uses: the
// reasons every unit gave.
std::string NoUnitText(std::string reasons) {
  while (!reasons.empty() && reasons.back() == '\n') reasons.pop_back();
  return "No file system VELTOR knows takes this image:\n" + reasons;
}

}  // namespace

Status OpenFileSystem(Platform& host, const std::string& path, bool readOnlyRequested,
                      std::unique_ptr<FileSystem>* fs) {
  SectorDevice device;
  device.platform = &host;
  device.imagePath = path;
  DetectImageKind(device, path);
  if (Status opened = OpenImageFile(device, readOnlyRequested); !opened.ok()) return opened;
  if (const Status container = CheckContainer(device); !container.ok()) {
    return container.EndingTheRun();
  }
  std::string why;
  const FileSystemUnit* unit = ChooseFileSystem(device, &why);
  if (!unit && device.sectorSize > 256) {
    return Status::Fatal(MessageId::kFileSystemRefused, {NoUnitText(why)});
  }
  // The box an image too short for a DOS 2 volume always had.
  if (!unit) return Status::Fatal(MessageId::kNoVtocOrDirectory);
  Status status;
  *fs = unit->mount(std::move(device), &status);
  return status;
}

}  // namespace veltor
