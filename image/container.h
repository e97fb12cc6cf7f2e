// The container seam: how the open image file holds its sectors. One unit
// per container (ATR, XFD, DCM, ATX, PRO, gzip), each in a file of its own,
// chosen by a bid on the file's first bytes, its size and its name through
// one table (image/containers.cc). The sector device (image/sector_device.h)
// keeps the geometry the volume code reads and hands every transfer to its
// container.
//
// Containers that can't be read sector by sector from the stored file (an
// archive, a protected-disk image, a compressed image) are decoded once
// into memory when they open: the device's file is then the decoded disk in
// XFD's layout (no header, sectors 1-3 of 128 bytes), and the stored file
// stays with the container.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/flat_disk.h"
#include "image/sector_device.h"
#include "platform/status.h"

namespace veltor {

// Where a sector lies in the device's file and how many bytes it holds.
struct SectorPlace {
  int64_t offset;
  int size;
};
// The one place that knows where a sector lies in the file. `size` is the
// natural length: 128 for sectors 1-3 in either boot-sector layout.
SectorPlace LocateSector(int headerLength, int sectorSize, bool fullSizeBootSectors, int sector);

// The shape of the container's disk, as the device records it.
struct ContainerGeometry {
  ImageKind kind = kKindUnknown;
  int headerLength = 0;
  int64_t dataSize = 0;  // bytes of sectors in the device's file
  int sectorSize = 128;
  bool fullSizeBootSectors = false;
  bool writeProtected = false;  // the ATR header's flag
  std::array<uint8_t, kAtrHeaderLength> atrHeader{};
};

// What a collector asks of a recorded disk: sectors that can't be read,
// and whether it keeps the marks of a protection.
struct ContainerHealth {
  int badSectors = 0;
  bool weakSectors = false;
  bool duplicateSectors = false;
};

class Container {
 public:
  virtual ~Container() = default;
  // "ATR", "XFD", "DCM", ...
  virtual std::string Name() const = 0;
  virtual const ContainerGeometry& Geometry() const = 0;
  // Why the container itself can't be changed; kNone when it can.
  virtual ReadOnlyReason WhyReadOnly() const { return ReadOnlyReason::kNone; }
  // Why `sector` has no data to give (a bad sector of a recorded disk);
  // nullptr when it reads as any other.
  virtual const char* SectorFault(int /*sector*/) const { return nullptr; }
  virtual ContainerHealth Health() const { return {}; }

  // Transfers at the device's file, `bytes` from `offset` (a sector or a
  // run of them, as LocateSector places it). True when all moved.
  virtual bool Read(RawFile& file, int64_t offset, uint8_t* buffer, size_t bytes);
  virtual bool Write(RawFile& file, int64_t offset, const uint8_t* buffer, size_t bytes);

  // The file as stored, when it isn't the device's file (a decoded
  // container's); nullptr otherwise.
  virtual RawFile* StoredFile() { return nullptr; }
  // The device's file is this container's: a mount of the same open file
  // keeps it (and the changes a decoded one holds in memory).
  virtual bool Serves(const RawFile* file) const = 0;
  // Stores what was written since it opened where it lasts; nothing to do
  // for a container written in place.
  virtual Status Commit(SectorDevice& /*dev*/) { return Status::Ok(); }
};

// --- the unit table ---

// What a unit bids on.
struct ContainerProbe {
  std::span<const uint8_t> head;  // the file's first bytes (up to kProbeBytes; fewer when short)
  int64_t size = 0;
  std::string_view name;  // the path as given
};
// An ATR header: enough for every unit's magic. One read of it, as a
// mount has always made.
inline constexpr size_t kProbeBytes = kAtrHeaderLength;

// A bid: 0 for a file the unit doesn't take; kByName when only the name
// says it; kByContent when its bytes do (kByContent + kByName when both).
inline constexpr int kByName = 1;
inline constexpr int kByContent = 2;

struct ContainerUnit {
  const char* name;
  ImageKind kind;
  int (*bid)(const ContainerProbe& probe);
  // Opens the device's file (dev.imageFile) as this container; sets
  // `*out` on success. The Status carries the message that refuses it.
  Status (*open)(SectorDevice& dev, const ContainerProbe& probe, std::unique_ptr<Container>* out);
};

// The unit with the highest bid (the first in the table of those that bid
// the same); nullptr when none bids.
const ContainerUnit* ChooseContainer(const ContainerProbe& probe, bool allowGzip = true);
// The name ends like an image any unit opens (.atr, .xfd, .dcm, .atx, .pro,
// .gz, .atz, .xfz, in any case).
bool LooksLikeImageName(std::string_view name);
// The name ends in `suffix` (lower case, with its dot), in any case.
bool NameEndsWith(std::string_view name, std::string_view suffix);

// --- helpers for the units ---

// The whole device file, at most `limit` bytes: false when it can't be
// read or is longer.
bool ReadWholeImage(RawFile& file, size_t limit, std::vector<uint8_t>& out);

// Opens ATR or XFD from the probe's bytes and size (the units of those
// two), shared with the gzip unit for the file it unpacks.
Status OpenAtr(SectorDevice& dev, const ContainerProbe& probe, std::unique_ptr<Container>* out);
Status OpenXfd(SectorDevice& dev, const ContainerProbe& probe, std::unique_ptr<Container>* out);

// A disk decoded into memory (DCM, ATX, PRO, gzip): the device's file
// becomes `file`, the stored file stays here. `geometry` describes the
// decoded file; `sectorFaults` (index sector - 1) the sectors with no data.
class DecodedContainer : public Container {
 public:
  DecodedContainer(std::string name, ContainerGeometry geometry, std::unique_ptr<RawFile> stored,
                   RawFile* decoded);
  std::string Name() const override { return name_; }
  const ContainerGeometry& Geometry() const override { return geometry_; }
  bool Serves(const RawFile* file) const override { return file == decoded_; }
  RawFile* StoredFile() override { return stored_.get(); }

 protected:
  void SetStored(std::unique_ptr<RawFile> stored) { stored_ = std::move(stored); }

 private:
  std::string name_;
  ContainerGeometry geometry_;
  std::unique_ptr<RawFile> stored_;
  const RawFile* decoded_;
};

// The decoded disk as the device's file in XFD's layout, and its geometry.
std::vector<uint8_t> FlatDiskBytes(const FlatDisk& disk);
ContainerGeometry FlatDiskGeometry(const FlatDisk& disk);
// Puts the decoded file in the device's place and returns the stored one.
std::unique_ptr<RawFile> SwapInDecoded(SectorDevice& dev, std::unique_ptr<RawFile> decoded);

}  // namespace veltor

namespace veltor {

// --- whole disks, for a conversion ---

// Every sector the open container holds, at its natural length; nullopt
// and `*why` when one can't be read ("sector 5 can't be read: CRC error").
std::optional<FlatDisk> ReadWholeDisk(SectorDevice& dev, std::string* why);
// The data of every sector as the container holds it, in XFD's layout
// (sectors 1-3 of 128 bytes): what is alike in a DCM and the ATR it was
// made of. Bad sectors of a recorded disk are zeros here.
std::vector<uint8_t> HeldSectorBytes(SectorDevice& dev);
// The disk an ATR's bytes (the short layout) hold.
FlatDisk FlatDiskOfAtr(std::span<const uint8_t> atr);
// The container a new image of that name is written as: ATR, XFD or DCM
// (kKindUnknown for any other name).
ImageKind WritableKindOfName(std::string_view name);
// `disk` as the file of a container of `kind` (ATR, XFD or DCM); an ATR
// takes `atrHeader`'s bytes beyond its size fields (the flags). Empty and
// `*why` for a disk that container can't hold.
std::vector<uint8_t> EncodeContainer(const FlatDisk& disk, ImageKind kind,
                                     const std::array<uint8_t, kAtrHeaderLength>& atrHeader,
                                     std::string* why);

}  // namespace veltor
