// The sector device: choosing its container, and the transfers it hands to
// the container.
#include "image/sector_io.h"

#include <algorithm>
#include <cstring>

#include "platform/messages.h"

namespace veltor {

namespace {

// A transfer failed: every later one fails until the next mount.
int FailTransfer(SectorDevice& dev) {
  // The 0 is the "no bytes" result of ReadSector and WriteSector; the run transfers turn it into
  // false.
  dev.streamFailed = true;
  return 0;
}

}  // namespace

// The count has 24 bits, split over bytes 2-3 and 6. A 92160-byte image has 5760 paragraphs,
// 0x1680, all in the low part with byte 6 at zero.
int64_t AtrHeaderDataBytes(const std::array<uint8_t, kAtrHeaderLength>& header) {
  const int64_t paragraphs =
      Get16(header.data() + kAtrParagraphsLow) | (int64_t{header[kAtrParagraphsHigh]} << 16);
  return paragraphs * kAtrParagraphSize;
}

// Fills bytes 0 to 6 only; the rest, with the write-protect flag in byte 15, stays as the caller
// had it. A size that isn't a multiple of 16 is rounded down.
void PutAtrHeader(uint8_t* header, int64_t dataSize, int sectorSize) {
  const int64_t paragraphs = dataSize / kAtrParagraphSize;
  Put16(header, kAtrMagic);
  Put16(header + kAtrParagraphsLow, static_cast<uint16_t>(paragraphs & 0xFFFF));
  Put16(header + kAtrSectorSizeOffset, static_cast<uint16_t>(sectorSize));
  header[kAtrParagraphsHigh] = static_cast<uint8_t>((paragraphs >> 16) & 0xFF);
}

// A partial last sector isn't counted. 183936 bytes in 256-byte sectors give (183936 - 384) / 256
// + 3 = 720; with full-size boot sectors 184320 bytes give the same 720.
int64_t SectorsInData(int64_t dataSize, int sectorSize, bool fullSizeBootSectors) {
  const int64_t bootBytes = kBootSectorCount * kBootSectorSize;
  if (fullSizeBootSectors) return dataSize / sectorSize;
  // Without this test 256 bytes in 128-byte sectors would come out as -1 + 3 = 2 sectors.
  if (dataSize < bootBytes) return 0;
  return (dataSize - bootBytes) / sectorSize + kBootSectorCount;
}

// Goes by the name alone. CheckContainer later replaces both fields by what the opened container
// reports; any other extension leaves headerLength untouched.
void DetectImageKind(SectorDevice& dev, const std::string& path) {
  dev.imageKind = kKindUnknown;
  if (NameEndsWith(path, ".xfd")) {
    dev.imageKind = kKindXfd;
    dev.headerLength = 0;
  } else if (NameEndsWith(path, ".atr")) {
    dev.imageKind = kKindAtr;
    dev.headerLength = kAtrHeaderLength;
  }
}

// An XFD file has no header to test, so its exact size has to tell.
bool IsXfdSize(int64_t bytes) {
  return bytes == kXfdSingleBytes || bytes == kXfdMediumBytes || bytes == kXfdDoubleBytes;
}

namespace {

// The device's record of the container's shape.
void TakeGeometry(SectorDevice& dev, const Container& container) {
  // The transfers compute offsets from these copies, so they must be taken again whenever the
  // container or its shape changes.
  const ContainerGeometry& g = container.Geometry();
  dev.imageKind = g.kind;
  dev.headerLength = g.headerLength;
  dev.dataSize = g.dataSize;
  dev.sectorSize = g.sectorSize;
  dev.fullSizeBootSectors = g.fullSizeBootSectors;
  dev.writeProtected = g.writeProtected;
  dev.atrHeader = g.atrHeader;
  // The count stays 64 bits wide until it is limited: 70000 sectors become 65535, where a plain
  // cast to 16 bits would give 4464.
  const int64_t sectors = SectorsInData(g.dataSize, g.sectorSize, g.fullSizeBootSectors);
  // Larger data areas are limited, never wrapped.
  dev.maxSector = static_cast<uint16_t>(std::min<int64_t>(sectors, 65535));
  // A container that can't be changed makes the volume read-only; a reason
  // given before (read-only on request) stays.
  if (const ReadOnlyReason why = container.WhyReadOnly();
      why != ReadOnlyReason::kNone && !dev.readOnly) {
    // The flag and its reason are set together, since WhyReadOnly returns the reason whenever the
    // flag is set.
    dev.readOnly = true;
    dev.readOnlyReason = why;
  }
}

// The path the bids see; a device given only the kind its name says
// (DetectImageKind) bids with that kind's extension.
std::string NameForBids(const SectorDevice& dev) {
  if (!dev.imagePath.empty()) return dev.imagePath;
  if (dev.imageKind == kKindAtr) return "image.atr";
  if (dev.imageKind == kKindXfd) return "image.xfd";
  return "";
}

}  // namespace

// Needs an open imageFile. A container that still serves this file is kept; otherwise the file's
// first bytes, size and name choose a new one. The geometry is taken in both cases, so changes in
// a kept container reach the device too.
Status CheckContainer(SectorDevice& dev) {
  dev.streamFailed = false;
  if (!dev.container || !dev.container->Serves(dev.imageFile.get())) {
    // Dropped before the probing, so that a refused file leaves no container of the previous one
    // behind.
    dev.container.reset();
    std::array<uint8_t, kProbeBytes> head{};
    // A negative size counts as an empty file.
    const int64_t size = std::max<int64_t>(dev.imageFile->Size(), 0);
    const int64_t got = dev.imageFile->ReadAt(0, head.data(), head.size());
    const std::string name = NameForBids(dev);
    // The span points into head and covers just the bytes that were read, so head must outlive the
    // choosing and the opening.
    const ContainerProbe probe{
        std::span<const uint8_t>(head.data(), static_cast<size_t>(std::max<int64_t>(got, 0))),
        size, name};
    const ContainerUnit* unit = ChooseContainer(probe);
    if (!unit) return Status::Of(Result::kFailed, MessageId::kUnknownImageKind);
    // The kind stands even when the unit refuses the file (a scan names it).
    dev.imageKind = unit->kind;
    std::unique_ptr<Container> opened;
    if (Status s = unit->open(dev, probe, &opened); !s.ok()) return s;
    dev.container = std::move(opened);
  }
  TakeGeometry(dev, *dev.container);
  return Status::Ok();
}

// After a failed transfer the container isn't asked to commit, and the result is still Ok: it
// doesn't prove that the changes were stored.
Status CommitChanges(SectorDevice& dev) {
  if (!dev.container || dev.streamFailed) return Status::Ok();
  return dev.container->Commit(dev);
}

// The container may name a stored file other than imageFile; without one imageFile must be open.
// The reference is good only until the image is closed.
RawFile& StoredImageFile(SectorDevice& dev) {
  RawFile* stored = dev.container ? dev.container->StoredFile() : nullptr;
  return stored ? *stored : *dev.imageFile;
}

const char* SectorFault(const SectorDevice& dev, int sector) {
  return dev.container ? dev.container->SectorFault(sector) : nullptr;
}

std::string ContainerName(const SectorDevice& dev) {
  if (dev.container) return dev.container->Name();
  // A container that refused the file is still the one it was taken for.
  switch (dev.imageKind) {
    case kKindUnknown: return "";
    case kKindAtr: return "ATR";
    case kKindXfd: return "XFD";
    case kKindDcm: return "DCM";
    case kKindAtx: return "ATX";
    case kKindPro: return "PRO";
    case kKindGzip: return "gzip";
  }
  return "";
}

namespace {

// Steps common to both directions: the range test, the failing state and the
// place in the file. Returns false when the transfer must not happen.
bool PrepareTransfer(SectorDevice& dev, int sector, int& length, bool allowBeyondMax,
                     int64_t& offset) {
  // A sector above the maximum is merely refused; the stream stays usable.
  if (!allowBeyondMax && sector > dev.maxSector) return false;
  if (dev.streamFailed || !dev.imageFile) return false;
  const SectorPlace place =
      LocateSector(dev.headerLength, dev.sectorSize, dev.fullSizeBootSectors, sector);
  // Length 0 asks for the natural size. It is written back through the reference, so the caller
  // transfers and returns that many bytes.
  if (length == 0) length = place.size;
  offset = place.offset;
  // By the layout, sector 0 of an ATR would lie at 16 - 128 = -112. Unlike a number that is too
  // high, this stops all transfers.
  if (offset < 0) {
    FailTransfer(dev);
    return false;
  }
  return true;
}

// A short read counts as a failure, so a sector cut off by the end of the file isn't passed on as
// whole.
bool ReadThrough(SectorDevice& dev, int64_t offset, uint8_t* buffer, size_t bytes) {
  if (dev.container) return dev.container->Read(*dev.imageFile, offset, buffer, bytes);
  return dev.imageFile->ReadAt(offset, buffer, bytes) == static_cast<int64_t>(bytes);
}

bool WriteThrough(SectorDevice& dev, int64_t offset, const uint8_t* buffer, size_t bytes) {
  if (dev.container) return dev.container->Write(*dev.imageFile, offset, buffer, bytes);
  return dev.imageFile->WriteAt(offset, buffer, bytes) == static_cast<int64_t>(bytes);
}

// A sector of a recorded disk that holds no data fails to read as it does
// on the drive; the stream itself is sound, so later transfers go on.
bool AnyFault(SectorDevice& dev, int first, int count) {
  if (!dev.container) return false;
  for (int s = first; s < first + count; ++s) {
    if (dev.container->SectorFault(s)) {
      // Only the first faulty sector of a run is noted, and a later good read doesn't clear it.
      dev.faultedSector = s;
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns the bytes read, or 0. Refusals and recorded faults leave the stream usable, while a
// failed read stops it. With length 0 the buffer must hold the sector's natural size.
int ReadSector(SectorDevice& dev, uint8_t* buffer, int sector, int length, bool allowBeyondMax) {
  int64_t offset;
  if (!PrepareTransfer(dev, sector, length, allowBeyondMax, offset)) return 0;
  if (AnyFault(dev, sector, 1)) return 0;
  if (!ReadThrough(dev, offset, buffer, static_cast<size_t>(length))) return FailTransfer(dev);
  return length;
}

// The read-only flags aren't looked at here, so the caller has to ask Writable() first.
int WriteSector(SectorDevice& dev, const uint8_t* buffer, int sector, int length,
                bool allowBeyondMax) {
  int64_t offset;
  if (!PrepareTransfer(dev, sector, length, allowBeyondMax, offset)) return 0;
  if (!WriteThrough(dev, offset, buffer, static_cast<size_t>(length))) return FailTransfer(dev);
  return length;
}

// Tells how many sectors from first one transfer can take, 0 if it can't start there. On a
// 720-sector volume a request for 10 from sector 715 gives 6, or fewer if the run buffer is
// smaller.
int RunnableSectors(const SectorDevice& dev, int first, int count) {
  // Sectors 1-3 of a 256-byte volume are 128 bytes long: never in a run.
  const int lowest = dev.sectorSize > kBootSectorSize ? kBootSectorCount + 1 : 1;
  if (first < lowest || first > dev.maxSector || count <= 0) return 0;
  const int limit = std::min({count, dev.maxSector - first + 1, kSectorRunBytes / dev.sectorSize});
  // Only the division can give 0 here, for a sector larger than the run buffer; such a sector
  // still goes alone.
  return std::max(limit, 1);
}

namespace {

// Refuses a run that doesn't fit instead of shortening it. The offset of the first sector is
// enough because the sectors are adjacent and equally long: 3 sectors from 4 in a 256-byte ATR are
// 768 bytes at 16 + 384 = 400.
bool PrepareRun(SectorDevice& dev, int first, int count, int64_t& offset, size_t& bytes) {
  if (count <= 0 || RunnableSectors(dev, first, count) != count) return false;
  if (dev.streamFailed || !dev.imageFile) return false;
  offset = LocateSector(dev.headerLength, dev.sectorSize, dev.fullSizeBootSectors, first).offset;
  bytes = static_cast<size_t>(count) * static_cast<size_t>(dev.sectorSize);
  return true;
}

}  // namespace

// One faulty sector refuses the whole run before anything is read, and the stream stays usable.
bool ReadSectorRun(SectorDevice& dev, uint8_t* buffer, int first, int count) {
  int64_t offset;
  size_t bytes;
  if (!PrepareRun(dev, first, count, offset, bytes) || AnyFault(dev, first, count)) return false;
  if (!ReadThrough(dev, offset, buffer, bytes)) return FailTransfer(dev) != 0;
  return true;
}

// Like ReadSectorRun, but a failed read doesn't stop the stream, so the caller can still try the
// sectors one by one.
bool TryReadSectorRun(SectorDevice& dev, uint8_t* buffer, int first, int count) {
  int64_t offset;
  size_t bytes;
  if (!PrepareRun(dev, first, count, offset, bytes) || AnyFault(dev, first, count)) return false;
  return ReadThrough(dev, offset, buffer, bytes);
}

bool WriteSectorRun(SectorDevice& dev, const uint8_t* buffer, int first, int count) {
  int64_t offset;
  size_t bytes;
  if (!PrepareRun(dev, first, count, offset, bytes)) return false;
  if (!WriteThrough(dev, offset, buffer, bytes)) return FailTransfer(dev) != 0;
  return true;
}

// Copies sectorSize bytes even for a short boot sector, so data must be that long.
bool SectorRunWriter::Put(int sector, const uint8_t* data, int nextSector) {
  std::memcpy(Slot(sector), data, static_cast<size_t>(dev_.sectorSize));
  return Commit(sector, nextSector);
}

// FirstSlot and Commit both ask this to find the sector's buffer, so the queue must not change
// between them. With sectors 10 to 12 queued, only 13 continues.
bool SectorRunWriter::Continues(int sector) const {
  // A run is written once it holds as many sectors as it can: one that is
  // queued can take the next one.
  if (count_ > 0) return sector == first_ + count_;
  return RunnableSectors(dev_, sector, 1) == 1;
}

// A sector that can't join gets a buffer of its own, because the run buffer still holds sectors
// not yet written.
uint8_t* SectorRunWriter::FirstSlot(int sector) {
  if (!Continues(sector)) {
    single_.resize(static_cast<size_t>(dev_.sectorSize));
    return single_.data();
  }
  if (run_.empty()) run_.resize(kSectorRunBytes);
  return run_.data() + static_cast<size_t>(count_) * static_cast<size_t>(dev_.sectorSize);
}

bool SectorRunWriter::Commit(int sector, int nextSector) {
  if (!Continues(sector)) {
    // What is queued goes first, as the sectors were put.
    if (!Flush()) return false;
    // The queue is empty now, so this asks whether the sector can start a run. A boot sector of a
    // 256-byte volume can't and is written alone at its natural length.
    if (RunnableSectors(dev_, sector, 1) != 1) {
      return WriteSector(dev_, single_.data(), sector, 0, false) != 0;
    }
    // The sector moves to the front of the emptied run: with 10 to 12 queued, 20 first writes
    // those three and then starts a new run.
    if (run_.empty()) run_.resize(kSectorRunBytes);
    std::memcpy(run_.data(), single_.data(), static_cast<size_t>(dev_.sectorSize));
  }
  if (count_ == 0) {
    first_ = sector;
    limit_ = RunnableSectors(dev_, sector, kSectorRunBytes / dev_.sectorSize);
  }
  ++count_;
  // The sector stays queued only if its successor is announced and there is room. True can
  // therefore mean "not written yet", and a successor that never comes needs a Flush.
  return (nextSector == sector + 1 && count_ < limit_) || Flush();
}

bool SectorRunWriter::Flush() {
  if (count_ == 0) return true;
  const int count = count_;
  // Cleared before the write, so a run that failed isn't written again by the next Flush.
  count_ = 0;
  return WriteSectorRun(dev_, run_.data(), first_, count);
}

// Goes straight to imageFile, past the container, and doesn't test the kind: on an image without a
// header it would overwrite the first 16 bytes of sector 1.
bool WriteAtrHeader(SectorDevice& dev) {
  if (dev.streamFailed || !dev.imageFile) return false;
  if (dev.imageFile->WriteAt(0, dev.atrHeader.data(), kAtrHeaderLength) != kAtrHeaderLength) {
    FailTransfer(dev);
    return false;
  }
  return true;
}

// The container is tied to the file and goes first. No commit is asked for here, so CommitChanges
// has to come before.
void CloseImage(SectorDevice& dev) {
  dev.container.reset();
  dev.imageFile.reset();
}

void ReportReadOnly(SectorDevice& dev) {
  ShowBox(dev.Host(), MessageId::kReadOnlyImage);
  // When both apply, the reason for readOnly wins over the header's write-protect flag.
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
    case ReadOnlyReason::kAtxImage: return "ATX images are kept as they are";
    case ReadOnlyReason::kProImage: return "PRO images are kept as they are";
    case ReadOnlyReason::kCompressed:
      return "the image is compressed; `veltor-cli convert` unpacks it";
    case ReadOnlyReason::kLargeSectors:
      return "SpartaDOS X volumes of 512-byte sectors are opened read-only";
  }
  return "";
}

}  // namespace veltor
