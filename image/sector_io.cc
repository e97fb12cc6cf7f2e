// Image container: kind, opening, geometry and single-sector transfers.
#include "image/sector_io.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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
bool HasFullSizeBootSectors(const SectorDevice& dev) {
  if (dev.imageKind != kKindAtr || dev.sectorSize != 256) return false;
  if (dev.dataSize <= 0 || dev.dataSize % dev.sectorSize != 0) return false;
  return AtrHeaderDataBytes(dev.atrHeader) == dev.dataSize;
}

// A transfer failed: every later one fails until the next mount.
int FailTransfer(SectorDevice& dev) {
  dev.streamFailed = true;
  return 0;
}

}  // namespace

int64_t AtrHeaderDataBytes(const std::array<uint8_t, kAtrHeaderLength>& header) {
  const int64_t paragraphs =
      Get16(header.data() + kAtrParagraphsLow) | (int64_t{header[kAtrParagraphsHigh]} << 16);
  return paragraphs * kAtrParagraphSize;
}

void PutAtrHeader(uint8_t* header, int64_t dataSize, int sectorSize) {
  const int64_t paragraphs = dataSize / kAtrParagraphSize;
  Put16(header, kAtrMagic);
  Put16(header + kAtrParagraphsLow, static_cast<uint16_t>(paragraphs & 0xFFFF));
  Put16(header + kAtrSectorSizeOffset, static_cast<uint16_t>(sectorSize));
  header[kAtrParagraphsHigh] = static_cast<uint8_t>((paragraphs >> 16) & 0xFF);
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

void DetectImageKind(SectorDevice& dev, const std::string& path) {
  dev.imageKind = kKindUnknown;
  if (EndsWithIgnoringCase(path, ".xfd")) {
    dev.imageKind = kKindXfd;
    dev.headerLength = 0;
  } else if (EndsWithIgnoringCase(path, ".atr")) {
    dev.imageKind = kKindAtr;
    dev.headerLength = kAtrHeaderLength;
  }
}

bool IsXfdSize(int64_t bytes) {
  return bytes == kXfdSingleBytes || bytes == kXfdMediumBytes || bytes == kXfdDoubleBytes;
}

bool BidForImageKind(SectorDevice& dev, int64_t fileSize) {
  if (dev.imageKind == kKindXfd && IsXfdSize(fileSize)) return false;
  std::array<uint8_t, kAtrHeaderLength> header{};
  if (dev.imageFile->ReadAt(0, header.data(), kAtrHeaderLength) != kAtrHeaderLength) return false;
  if (Get16(header.data()) == kAtrMagic) {
    dev.imageKind = kKindAtr;
    dev.headerLength = kAtrHeaderLength;
  }
  if (dev.imageKind == kKindAtr) dev.atrHeader = header;
  return true;
}

void CheckContainer(SectorDevice& dev) {
  Platform& ui = dev.Host();
  const int64_t fileSize = std::max<int64_t>(dev.imageFile->Size(), 0);
  const bool headerRead = BidForImageKind(dev, fileSize);
  dev.dataSize = fileSize - dev.headerLength;
  dev.streamFailed = false;

  if (dev.imageKind == kKindAtr) {
    if (!headerRead) FatalBox(ui, MessageId::kAtrHeadUnreadable);
    if (Get16(dev.atrHeader.data()) != kAtrMagic) {
      FatalBox(ui, MessageId::kNotAnAtr);
    }
    dev.sectorSize = Get16(dev.atrHeader.data() + kAtrSectorSizeOffset);
    if (dev.sectorSize != 128 && dev.sectorSize != 256) {
      FatalBox(ui, MessageId::kSectorSizeUnsupported);
    }
    dev.writeProtected = (dev.atrHeader[kAtrFlagsOffset] & kAtrWriteProtectBit) != 0;
  } else if (dev.imageKind == kKindXfd) {
    if (!IsXfdSize(dev.dataSize)) {
      FatalBox(ui, MessageId::kXfdSizeUnsupported);
    }
    dev.writeProtected = false;
    dev.sectorSize = dev.dataSize == kXfdDoubleBytes ? 256 : 128;
  } else {
    FatalBox(ui, MessageId::kUnknownImageKind);
  }

  dev.fullSizeBootSectors = HasFullSizeBootSectors(dev);
  const int64_t sectors = SectorsInData(dev.dataSize, dev.sectorSize, dev.fullSizeBootSectors);
  // Larger data areas are limited, never wrapped.
  dev.maxSector = static_cast<uint16_t>(std::min<int64_t>(sectors, 65535));
}

namespace {

// Steps common to both directions: the range test, the failing state and the
// place in the file. Returns false when the transfer must not happen.
bool PrepareTransfer(SectorDevice& dev, int sector, int& length, bool allowBeyondMax,
                     int64_t& offset) {
  if (!allowBeyondMax && sector > dev.maxSector) return false;
  if (dev.streamFailed || !dev.imageFile) return false;
  const SectorPlace place =
      LocateSector(dev.headerLength, dev.sectorSize, dev.fullSizeBootSectors, sector);
  if (length == 0) length = place.size;
  offset = place.offset;
  if (offset < 0) {
    FailTransfer(dev);
    return false;
  }
  return true;
}

}  // namespace

int ReadSector(SectorDevice& dev, uint8_t* buffer, int sector, int length, bool allowBeyondMax) {
  int64_t offset;
  if (!PrepareTransfer(dev, sector, length, allowBeyondMax, offset)) return 0;
  if (dev.imageFile->ReadAt(offset, buffer, static_cast<size_t>(length)) != length) {
    return FailTransfer(dev);
  }
  return length;
}

int WriteSector(SectorDevice& dev, const uint8_t* buffer, int sector, int length,
                bool allowBeyondMax) {
  int64_t offset;
  if (!PrepareTransfer(dev, sector, length, allowBeyondMax, offset)) return 0;
  if (dev.imageFile->WriteAt(offset, buffer, static_cast<size_t>(length)) != length) {
    return FailTransfer(dev);
  }
  return length;
}

int RunnableSectors(const SectorDevice& dev, int first, int count) {
  // Sectors 1-3 of a 256-byte volume are 128 bytes long: never in a run.
  const int lowest = dev.sectorSize > kBootSectorSize ? kBootSectorCount + 1 : 1;
  if (first < lowest || first > dev.maxSector || count <= 0) return 0;
  const int limit = std::min({count, dev.maxSector - first + 1, kSectorRunBytes / dev.sectorSize});
  return std::max(limit, 1);
}

namespace {

bool PrepareRun(SectorDevice& dev, int first, int count, int64_t& offset, size_t& bytes) {
  if (count <= 0 || RunnableSectors(dev, first, count) != count) return false;
  if (dev.streamFailed || !dev.imageFile) return false;
  offset = LocateSector(dev.headerLength, dev.sectorSize, dev.fullSizeBootSectors, first).offset;
  bytes = static_cast<size_t>(count) * static_cast<size_t>(dev.sectorSize);
  return true;
}

}  // namespace

bool ReadSectorRun(SectorDevice& dev, uint8_t* buffer, int first, int count) {
  int64_t offset;
  size_t bytes;
  if (!PrepareRun(dev, first, count, offset, bytes)) return false;
  if (dev.imageFile->ReadAt(offset, buffer, bytes) != static_cast<int64_t>(bytes)) {
    return FailTransfer(dev) != 0;
  }
  return true;
}

bool TryReadSectorRun(SectorDevice& dev, uint8_t* buffer, int first, int count) {
  int64_t offset;
  size_t bytes;
  if (!PrepareRun(dev, first, count, offset, bytes)) return false;
  return dev.imageFile->ReadAt(offset, buffer, bytes) == static_cast<int64_t>(bytes);
}

bool WriteSectorRun(SectorDevice& dev, const uint8_t* buffer, int first, int count) {
  int64_t offset;
  size_t bytes;
  if (!PrepareRun(dev, first, count, offset, bytes)) return false;
  if (dev.imageFile->WriteAt(offset, buffer, bytes) != static_cast<int64_t>(bytes)) {
    return FailTransfer(dev) != 0;
  }
  return true;
}

bool SectorRunWriter::Put(int sector, const uint8_t* data, int nextSector) {
  const bool runnable = RunnableSectors(dev_, sector, 1) == 1;
  if (count_ > 0 && (!runnable || sector != first_ + count_) && !Flush()) return false;
  if (!runnable) return WriteSector(dev_, data, sector, 0, false) != 0;
  if (count_ == 0) first_ = sector;
  const size_t size = static_cast<size_t>(dev_.sectorSize);
  if (run_.empty()) run_.resize(kSectorRunBytes);
  std::memcpy(run_.data() + static_cast<size_t>(count_) * size, data, size);
  ++count_;
  const bool extends =
      nextSector == sector + 1 && RunnableSectors(dev_, first_, count_ + 1) > count_;
  return extends || Flush();
}

bool SectorRunWriter::Flush() {
  if (count_ == 0) return true;
  const int count = count_;
  count_ = 0;
  return WriteSectorRun(dev_, run_.data(), first_, count);
}

bool WriteAtrHeader(SectorDevice& dev) {
  if (dev.streamFailed || !dev.imageFile) return false;
  if (dev.imageFile->WriteAt(0, dev.atrHeader.data(), kAtrHeaderLength) != kAtrHeaderLength) {
    FailTransfer(dev);
    return false;
  }
  return true;
}

void CloseImage(SectorDevice& dev) { dev.imageFile.reset(); }

void ReportReadOnly(SectorDevice& dev) {
  ShowBox(dev.Host(), MessageId::kReadOnlyImage);
  if (const ReadOnlyReason why = dev.WhyReadOnly(); why != ReadOnlyReason::kNone) {
    dev.Host().ExplainReadOnly(ReadOnlyReasonText(why));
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
