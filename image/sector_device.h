// The open image file as a row of numbered sectors: its container (kind,
// header, layout, geometry) and the state of the transfers. The transfers
// are declared in image/sector_io.h.
//
// Container layout (ATR: a 16-byte header first; XFD: the sectors alone):
//   sectors 1-3      at headerLength + (s - 1) * 128, 128 bytes each
//   sectors 4 and up at headerLength + 384 + (s - 4) * sectorSize
//   maxSector = (dataSize - 384) / sectorSize + 3
// Full-size boot sectors (fullSizeBootSectors), as other tools write a
// 256-byte-sector ATR: its data size is a multiple of 256 and equals the
// header's paragraph count (bytes 2-3 and 6) times 16:
//   every sector     at 16 + (s - 1) * 256
//   maxSector = dataSize / 256
// In both layouts sectors 1-3 have the natural size 128: transfers of the
// natural length leave the second half of a full-size boot sector alone.
// maxSector is limited to 65535, never wrapped.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "image/byte_fields.h"
#include "platform/platform.h"
#include "platform/result.h"

namespace veltor {

class Container;

inline constexpr int kAtrHeaderLength = 16;
inline constexpr uint16_t kAtrMagic = 0x0296;
inline constexpr int kAtrParagraphsLow = 2;     // bytes 2-3: data size / 16, low 16 bits
inline constexpr int kAtrSectorSizeOffset = 4;  // bytes 4-5
inline constexpr int kAtrParagraphsHigh = 6;    // bits 16-23 of the data size / 16
inline constexpr int kAtrParagraphSize = 16;    // bytes per paragraph
inline constexpr int kAtrFlagsOffset = 15;      // bit 0: write-protected
inline constexpr uint8_t kAtrWriteProtectBit = 0x01;
inline constexpr int kBootSectorSize = 128;     // sectors 1-3 on every volume
inline constexpr int kBootSectorCount = 3;
// XFD images are the sectors alone, in three sizes only.
inline constexpr int64_t kXfdSingleBytes = 92160;   // 720 sectors of 128 bytes
inline constexpr int64_t kXfdMediumBytes = 133120;  // 1040 sectors of 128 bytes
inline constexpr int64_t kXfdDoubleBytes = 183936;  // 720 sectors of 256 bytes, sectors 1-3 of 128

// The container a volume is stored in (image/container.h).
enum ImageKind : char {
  kKindUnknown = 0,
  kKindAtr = 'A',
  kKindXfd = 'X',
  kKindDcm = 'D',
  kKindAtx = 'T',
  kKindPro = 'P',
  kKindGzip = 'Z',
};

// Why an image is not writable.
enum class ReadOnlyReason {
  kNone,
  kRequested,       // read-only was asked for (veltor-cli --read-only, check)
  kLocked,          // another program holds the image's lock
  kNotWritable,     // the file can't be opened for writing
  kBadSectorCount,  // the mount's "Probably bad sector count" question
  kWriteProtected,  // the ATR header's write-protect flag
  kAtxImage,        // ATX images are never changed
  kProImage,        // nor are PRO images
  kCompressed,      // a gzip-compressed image
  kLargeSectors,    // 512-byte sectors (SpartaDOS X): read, never written
};
// The reason as a phrase for "read-only because ...".
const char* ReadOnlyReasonText(ReadOnlyReason reason);

// The image file as a row of numbered sectors: the file, its container
// (kind, header, layout, geometry) and the state of the transfers.
struct SectorDevice {
  // Where messages go.
  Platform* platform = nullptr;

  std::unique_ptr<RawFile> imageFile;
  // How imageFile holds the sectors (set by CheckContainer); every
  // transfer goes through it.
  std::shared_ptr<Container> container;
  // Set by a failed transfer; every transfer fails until the next mount.
  bool streamFailed = false;
  // The last sector a read refused because the container holds no data for
  // it (a bad sector of an ATX or PRO image; SectorFault says why); 0: none.
  int faultedSector = 0;
  bool readOnly = false;
  bool writeProtected = false;
  std::string imagePath;
  ImageKind imageKind = kKindUnknown;
  std::array<uint8_t, kAtrHeaderLength> atrHeader{};
  int headerLength = 0;
  uint16_t maxSector = 0;
  int64_t dataSize = 0;
  int sectorSize = 128;
  // Sectors 1-3 are stored as full 256-byte sectors (set by CheckContainer;
  // see the layout above).
  bool fullSizeBootSectors = false;

  // Why readOnly is set (kNone while it is not).
  ReadOnlyReason readOnlyReason = ReadOnlyReason::kNone;

  bool Writable() const { return !readOnly && !writeProtected; }
  // Why the image is not writable now; kNone when it is.
  ReadOnlyReason WhyReadOnly() const {
    if (readOnly) return readOnlyReason;
    return writeProtected ? ReadOnlyReason::kWriteProtected : ReadOnlyReason::kNone;
  }
  // The host seam: the prompter and the host environment.
  Platform& Host() const { return *platform; }
};

}  // namespace veltor
