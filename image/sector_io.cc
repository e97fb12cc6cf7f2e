// Image container: kind, opening, geometry and single-sector transfers.
#include <algorithm>
#include <cctype>

#include "image/volume.h"
#include "platform/messages.h"

namespace veltor {

namespace {

bool EndsWithIgnoringCase(const std::string& path, const char* suffix4) {
  if (path.size() < 5) return false;
  for (size_t i = 0; i < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>(path[path.size() - 4 + i]);
    if (std::tolower(c) != suffix4[i]) return false;
  }
  return true;
}

// Other tools store sectors 1-3 of a 256-byte-sector ATR as full sectors;
// the data size is then a multiple of 256 rather than 128 short of one. A
// short-layout image that lost its last 128 bytes has such a size too, and
// reading it in the full layout would shift every sector by 128 bytes (and
// writes would land in the wrong place). So the full layout also needs the
// header's size in paragraphs to agree with the data really in the file;
// otherwise the short layout stays, as always.
bool HasFullSizeBootSectors(const VolumeState& vs) {
  if (vs.imageKind != kKindAtr || vs.sectorSize != 256) return false;
  if (vs.dataSize <= 0 || vs.dataSize % vs.sectorSize != 0) return false;
  return AtrHeaderDataBytes(vs.atrHeader) == vs.dataSize;
}

// A transfer failed: every later one fails until the next mount.
int FailTransfer(VolumeState& vs) {
  vs.streamFailed = true;
  return 0;
}

}  // namespace

int64_t AtrHeaderDataBytes(const std::array<uint8_t, kAtrHeaderLength>& header) {
  const int64_t paragraphs =
      Get16(header.data() + kAtrParagraphsLow) | (int64_t{header[kAtrParagraphsHigh]} << 16);
  return paragraphs * kAtrParagraphSize;
}

int64_t SectorsInData(int64_t dataSize, int sectorSize, bool fullSizeBootSectors) {
  const int64_t bootBytes = kBootSectorCount * kBootSectorSize;
  if (fullSizeBootSectors) return dataSize / sectorSize;
  if (dataSize < bootBytes) return 0;
  return (dataSize - bootBytes) / sectorSize + kBootSectorCount;
}

SectorPlace LocateSector(int headerLength, int sectorSize, bool fullSizeBootSectors, int sector) {
  const int size = sector <= kBootSectorCount ? kBootSectorSize : sectorSize;
  if (fullSizeBootSectors) {
    return {headerLength + static_cast<int64_t>(sector - 1) * sectorSize, size};
  }
  if (sector <= kBootSectorCount) {
    return {headerLength + static_cast<int64_t>(sector - 1) * kBootSectorSize, size};
  }
  return {headerLength + kBootSectorCount * kBootSectorSize +
              static_cast<int64_t>(sector - 4) * sectorSize,
          size};
}

void DetectImageKind(VolumeState& vs, const std::string& path) {
  vs.imageKind = kKindUnknown;
  if (EndsWithIgnoringCase(path, ".xfd")) {
    vs.imageKind = kKindXfd;
    vs.headerLength = 0;
  } else if (EndsWithIgnoringCase(path, ".atr")) {
    vs.imageKind = kKindAtr;
    vs.headerLength = kAtrHeaderLength;
  }
}

void ResetVolumeState(VolumeState& vs) {
  vs.readOnly = false;
  vs.readOnlyReason = ReadOnlyReason::kNone;
  vs.writeProtected = false;
  vs.sectorSize = 128;
  vs.fullSizeBootSectors = false;
  vs.currentDir = kRootDirSector;
  vs.vtocSectorCount = 0;
  vs.bigVolume = false;
  vs.dos25 = false;
  vs.vtocType = 0;
  vs.vtocBuffer.fill(0);
  vs.streamFailed = false;
}

Result OpenImage(VolumeState& vs, bool readOnlyRequested) {
  OpenError error = OpenError::kNone;
  vs.readOnly = false;
  vs.readOnlyReason = ReadOnlyReason::kNone;
  if (!readOnlyRequested) {
    vs.imageFile = vs.Host().OpenFile(vs.imagePath, OpenMode::kReadWrite, &error);
  }
  if (!vs.imageFile && error != OpenError::kIsDirectory) {
    vs.readOnly = true;
    vs.readOnlyReason = readOnlyRequested           ? ReadOnlyReason::kRequested
                        : error == OpenError::kLocked ? ReadOnlyReason::kLocked
                                                      : ReadOnlyReason::kNotWritable;
    vs.imageFile = vs.Host().OpenFile(vs.imagePath, OpenMode::kReadOnly, &error);
  }
  if (!vs.imageFile) {
    FatalBox(vs.Host(), MessageId::kImageOpenFailed, {vs.imagePath});
  }
  return MountVolume(vs);
}

void CheckContainer(VolumeState& vs) {
  Platform& ui = vs.Host();
  const int64_t fileSize = std::max<int64_t>(vs.imageFile->Size(), 0);
  vs.dataSize = fileSize - vs.headerLength;
  vs.streamFailed = false;

  if (vs.imageKind == kKindAtr) {
    if (vs.imageFile->ReadAt(0, vs.atrHeader.data(), kAtrHeaderLength) != kAtrHeaderLength) {
      FatalBox(ui, MessageId::kAtrHeadUnreadable);
    }
    if (Get16(vs.atrHeader.data()) != kAtrMagic) {
      FatalBox(ui, MessageId::kNotAnAtr);
    }
    vs.sectorSize = Get16(vs.atrHeader.data() + kAtrSectorSizeOffset);
    if (vs.sectorSize != 128 && vs.sectorSize != 256) {
      FatalBox(ui, MessageId::kSectorSizeUnsupported);
    }
    vs.writeProtected = (vs.atrHeader[kAtrFlagsOffset] & 1) != 0;
  } else if (vs.imageKind == kKindXfd) {
    if (vs.dataSize != 92160 && vs.dataSize != 133120 && vs.dataSize != 183936) {
      FatalBox(ui, MessageId::kXfdSizeUnsupported);
    }
    vs.writeProtected = false;
    vs.sectorSize = vs.dataSize == 183936 ? 256 : 128;
  } else {
    FatalBox(ui, MessageId::kUnknownImageKind);
  }

  vs.fullSizeBootSectors = HasFullSizeBootSectors(vs);
  const int64_t sectors = SectorsInData(vs.dataSize, vs.sectorSize, vs.fullSizeBootSectors);
  // Larger data areas are limited, never wrapped.
  vs.maxSector = static_cast<uint16_t>(std::min<int64_t>(sectors, 65535));
  if (vs.maxSector < kMainVtocSector) {
    FatalBox(ui, MessageId::kNoVtocOrDirectory);
  }
}

namespace {

// Steps common to both directions: the range test, the failing state and the
// place in the file. Returns false when the transfer must not happen.
bool PrepareTransfer(VolumeState& vs, int sector, int& length, bool allowBeyondMax,
                     int64_t& offset) {
  if (!allowBeyondMax && sector > vs.maxSector) return false;
  if (vs.streamFailed || !vs.imageFile) return false;
  const SectorPlace place =
      LocateSector(vs.headerLength, vs.sectorSize, vs.fullSizeBootSectors, sector);
  if (length == 0) length = place.size;
  offset = place.offset;
  if (offset < 0) {
    FailTransfer(vs);
    return false;
  }
  return true;
}

}  // namespace

int ReadSector(VolumeState& vs, uint8_t* buffer, int sector, int length, bool allowBeyondMax) {
  int64_t offset;
  if (!PrepareTransfer(vs, sector, length, allowBeyondMax, offset)) return 0;
  if (vs.imageFile->ReadAt(offset, buffer, static_cast<size_t>(length)) != length) {
    return FailTransfer(vs);
  }
  return length;
}

int WriteSector(VolumeState& vs, const uint8_t* buffer, int sector, int length,
                bool allowBeyondMax) {
  int64_t offset;
  if (!PrepareTransfer(vs, sector, length, allowBeyondMax, offset)) return 0;
  if (vs.imageFile->WriteAt(offset, buffer, static_cast<size_t>(length)) != length) {
    return FailTransfer(vs);
  }
  return length;
}

bool WriteAtrHeader(VolumeState& vs) {
  if (vs.streamFailed || !vs.imageFile) return false;
  if (vs.imageFile->WriteAt(0, vs.atrHeader.data(), kAtrHeaderLength) != kAtrHeaderLength) {
    FailTransfer(vs);
    return false;
  }
  return true;
}

void CloseImage(VolumeState& vs) { vs.imageFile.reset(); }

void ReportReadOnly(VolumeState& vs) {
  ShowBox(vs.Host(), MessageId::kReadOnlyImage);
  if (const ReadOnlyReason why = vs.WhyReadOnly(); why != ReadOnlyReason::kNone) {
    vs.Host().ExplainReadOnly(ReadOnlyReasonText(why));
  }
}

const char* ReadOnlyReasonText(ReadOnlyReason reason) {
  switch (reason) {
    case ReadOnlyReason::kNone: return "";
    case ReadOnlyReason::kRequested: return "it was opened read-only on request";
    case ReadOnlyReason::kLocked: return "another program holds its lock";
    case ReadOnlyReason::kNotWritable: return "the file isn't writable";
    case ReadOnlyReason::kBadSectorCount: return "the VTOC's sector count looks wrong";
    case ReadOnlyReason::kWriteProtected: return "the ATR header's write-protect flag is set";
  }
  return "";
}

}  // namespace veltor
