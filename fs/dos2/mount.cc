// Volume mount (density, VTOC sectors, DOS 2.5 merge, directory) and save.
#include "fs/dos2/mount.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fs/dos2/bitmap.h"
#include "platform/messages.h"

namespace veltor {

namespace {

// Density class, number of VTOC sectors and the medium-density limit.
void ClassifyVolume(VolumeState& vs) {
  if (vs.maxSector <= kSingleDensitySectors) {
    vs.density = kDensitySingle;
    vs.vtocSectorCount = 1;
  } else if (vs.maxSector <= kMediumDensitySectors) {
    vs.density = kDensityMedium;
    vs.vtocSectorCount = 2;
    if (!vs.bigVolume) vs.maxSector = kDos25LastSector;
  } else {
    vs.density = kDensityLarge;
    vs.vtocSectorCount = VtocSectorCountFor(vs.maxSector, vs.sectorSize);
  }
  if (vs.sectorSize == 256) vs.density = kDensityDouble;
  vs.dos25 = vs.density == kDensityMedium && vs.vtocType == 2 && !vs.bigVolume && vs.sectorSize == 128;
}

// Reads sectors first..first+count-1 in one transfer when they form a run
// and hands each to `take(index, bytes)`; false when a read failed. A range
// that isn't one run, or whose run read fails, is read sector by sector,
// `length` bytes each, so a failure is the one sector's.
template <typename Take>
bool ReadRange(VolumeState& vs, int first, int count, int length, Take take) {
  if (count > 1 && RunnableSectors(vs, first, count) == count) {
    std::vector<uint8_t> run(static_cast<size_t>(count) * static_cast<size_t>(vs.sectorSize));
    if (TryReadSectorRun(vs, run.data(), first, count)) {
      for (int i = 0; i < count; ++i) take(i, &run[static_cast<size_t>(i * vs.sectorSize)]);
      return true;
    }
  }
  std::array<uint8_t, 256> one{};
  for (int i = 0; i < count; ++i) {
    if (!ReadSector(vs, one.data(), first + i, length, false)) return false;
    take(i, one.data());
  }
  return true;
}

}  // namespace

int VtocSectorCountFor(int maxSector, int sectorSize) {
  if (maxSector <= kSingleDensitySectors) return 1;
  if (maxSector <= kMediumDensitySectors) return 2;
  return (maxSector + 80) / (8 * sectorSize) + 1;
}

uint8_t MyDosVtocType(int maxSector) {
  if (maxSector < 1024) return 2;
  constexpr int kPage = 256;
  const int bitmapBytes = kBitmapOffset + maxSector / 8 + 1;
  return static_cast<uint8_t>(2 + (bitmapBytes + kPage - 1) / kPage);
}

int VtocAreaCount(const VolumeState& vs) {
  if (vs.dos25) return 1;
  int n = vs.vtocSectorCount;
  if (vs.sectorSize == kBootSectorSize && n > 1) n += n % 2;
  return n;
}

Result MountVolume(VolumeState& vs) {
  Platform& ui = vs.Host();
  Result outcome = Result::kDone;
  if (const Status container = CheckContainer(vs); !container.ok()) {
    FatalBox(ui, container.message(), container.fields());
  }
  if (vs.maxSector < kMainVtocSector) FatalBox(ui, MessageId::kNoVtocOrDirectory);
  // Read again from here on, and perhaps in another directory.
  vs.heldSectors.clear();
  vs.currentDirSharedWith.clear();

  vs.vtocBuffer.fill(0);
  if (!ReadSector(vs, vs.vtocBuffer.data(), kMainVtocSector, 0, false)) {
    FatalBox(ui, MessageId::kMainVtocUnreadable);
  }
  vs.vtocType = vs.vtocBuffer[kVtocType];
  vs.totalSectors = Get16(&vs.vtocBuffer[kVtocTotal]);
  vs.freeLower = Get16(&vs.vtocBuffer[kVtocFree]);
  vs.bigVolume = vs.totalSectors > kDos25LastSector;

  ClassifyVolume(vs);

  if (vs.Writable() && (vs.totalSectors < 3 || vs.totalSectors > vs.maxSector)) {
    const Answer answer = ShowBox(ui, MessageId::kBadSectorCount);
    if (answer != Answer::kYes) EndRunOrOpen(ui, 1);
    vs.readOnly = true;
    vs.readOnlyReason = ReadOnlyReason::kBadSectorCount;
    outcome = Result::kReadOnly;
  }

  if (vs.dos25) {
    uint8_t secondary[kDirSectorBytes];
    if (!ReadSector(vs, secondary, kDos25VtocSector, 128, true)) {
      FatalBox(ui, MessageId::kDos25VtocUnreadable);
    }
    std::memcpy(&vs.vtocBuffer[kDos25MergeOffset], secondary + kDos25MergeSource,
                kDos25MergeLength);
    vs.freeUpper = Get16(&vs.vtocBuffer[kDos25FreeUpper]);
  } else {
    // The extra VTOC sectors lie below the main one, the last lowest.
    const int extra = vs.vtocSectorCount - 1;
    const size_t size = static_cast<size_t>(vs.sectorSize);
    auto take = [&](int i, const uint8_t* bytes) {
      std::memcpy(&vs.vtocBuffer[static_cast<size_t>(extra - i) * size], bytes, size);
    };
    if (extra > 0 && !ReadRange(vs, kMainVtocSector - extra, extra, 0, take)) {
      FatalBox(ui, MessageId::kExtraVtocUnreadable);
    }
    vs.freeUpper = 0;
  }

  for (int i = 0; i < kDirSectorCount; ++i) {
    if (!ReadSector(vs, &vs.dirBuffer[static_cast<size_t>(kDirSectorBytes * i)],
                    vs.currentDir + i, kDirSectorBytes, false)) {
      FatalBox(ui, MessageId::kDirectoryUnreadable);
    }
  }
  return outcome;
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

Result SaveVtoc(VolumeState& vs) {
  Platform& ui = vs.Host();
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return Result::kReadOnly;
  }
  if (vs.dos25) {
    Put16(&vs.vtocBuffer[kVtocFree], vs.freeLower);
    Put16(&vs.vtocBuffer[kDos25FreeUpper], vs.freeUpper);
  } else {
    Put16(&vs.vtocBuffer[kVtocFree], static_cast<uint16_t>(vs.freeLower + vs.freeUpper));
  }

  bool ok;
  if (vs.dos25) {
    std::array<uint8_t, kBootSectorSize> main;
    std::memcpy(main.data(), vs.vtocBuffer.data(), main.size());
    ClearDos25MainTail(main.data());
    ok = WriteSector(vs, main.data(), kMainVtocSector, 0, false) != 0;
  } else {
    ok = WriteSector(vs, vs.vtocBuffer.data(), kMainVtocSector, 0, false) != 0;
  }
  if (vs.dos25) {
    ok = ok && WriteSector(vs, &vs.vtocBuffer[kDos25SaveFrom], kDos25VtocSector, 128, true);
  } else {
    for (int i = 1; ok && i < vs.vtocSectorCount; ++i) {
      ok = WriteSector(vs, &vs.vtocBuffer[static_cast<size_t>(i * vs.sectorSize)],
                       kMainVtocSector - i, 0, false) != 0;
    }
  }
  if (!ok) FatalBox(ui, MessageId::kVtocWriteFailed);
  return Result::kDone;
}

Result SaveDirectory(VolumeState& vs) {
  Platform& ui = vs.Host();
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return Result::kReadOnly;
  }
  for (int i = 0; i < kDirSectorCount; ++i) {
    if (!WriteSector(vs, &vs.dirBuffer[static_cast<size_t>(kDirSectorBytes * i)],
                     vs.currentDir + i, kDirSectorBytes, false)) {
      FatalBox(ui, MessageId::kDirectoryWriteFailed);
    }
  }
  return Result::kDone;
}

Result SaveVolume(VolumeState& vs) {
  const Result vtoc = SaveVtoc(vs);
  return vtoc == Result::kDone ? SaveDirectory(vs) : vtoc;
}

}  // namespace veltor
