// Volume mount (density, VTOC sectors, DOS 2.5 merge, directory) and save.
#include "fs/dos2/mount.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fs/dos2/bitmap.h"
#include "platform/messages.h"

namespace veltor {

namespace {

// Density class, number of VTOC sectors and the layout, from the geometry
// and sector 360's type and total.
void ClassifyVolume(VolumeState& vs) {
  if (vs.maxSector <= kSingleDensitySectors) {
    vs.density = kDensitySingle;
    vs.vtocSectorCount = 1;
  } else if (vs.maxSector <= kMediumDensitySectors) {
    vs.density = kDensityMedium;
    vs.vtocSectorCount = 2;
  } else {
    vs.density = kDensityLarge;
    vs.vtocSectorCount = VtocSectorCountFor(vs.maxSector, vs.sectorSize);
  }
  if (vs.sectorSize == 256) vs.density = kDensityDouble;
  vs.layout = Dos2Layout::Find(vs.density == kDensityMedium, vs.vtocType, vs.totalSectors);
}

// Reads sectors first..first+count-1 in one transfer when they form a run
// and hands each to `take(index, bytes)`; returns the sector whose read
// failed, or 0. A range that isn't one run, or whose run read fails, is
// read sector by sector, `length` bytes each, so a failure is the one
// sector's.
template <typename Take>
int ReadRange(VolumeState& vs, int first, int count, int length, Take take) {
  if (count > 1 && RunnableSectors(vs, first, count) == count) {
    std::array<uint8_t, kVtocBufferSize> run;
    const size_t size = static_cast<size_t>(vs.sectorSize);
    if (static_cast<size_t>(count) * size <= run.size() &&
        TryReadSectorRun(vs, run.data(), first, count)) {
      for (int i = 0; i < count; ++i) take(i, &run[static_cast<size_t>(i) * size]);
      return 0;
    }
  }
  std::array<uint8_t, 256> one{};
  for (int i = 0; i < count; ++i) {
    if (!ReadSector(vs, one.data(), first + i, length, false)) return first + i;
    take(i, one.data());
  }
  return 0;
}

// The VTOC beyond sector 360: DOS 2.5's sector 1024 merged into the
// buffer, or the further sectors below 360.
Status ReadRestOfVtoc(VolumeState& vs) {
  if (vs.layout.UpperVtoc()) {
    uint8_t secondary[kDirSectorBytes];
    if (!ReadSector(vs, secondary, kDos25VtocSector, 128, true)) {
      return Status::Fatal(MessageId::kDos25VtocUnreadable);
    }
    std::memcpy(&vs.vtocBuffer[kDos25MergeOffset], secondary + kDos25MergeSource,
                kDos25MergeLength);
    vs.freeUpper = Get16(&vs.vtocBuffer[kDos25FreeUpper]);
    return Status::Ok();
  }
  // The extra VTOC sectors lie below the main one, the last lowest.
  const int extra = vs.vtocSectorCount - 1;
  const size_t size = static_cast<size_t>(vs.sectorSize);
  auto take = [&](int i, const uint8_t* bytes) {
    std::memcpy(&vs.vtocBuffer[static_cast<size_t>(extra - i) * size], bytes, size);
  };
  if (extra > 0 && ReadRange(vs, kMainVtocSector - extra, extra, 0, take) != 0) {
    return Status::Fatal(MessageId::kExtraVtocUnreadable);
  }
  vs.freeUpper = 0;
  return Status::Ok();
}

Status ReadDirectory(VolumeState& vs) {
  if (ReadDirectorySectors(vs, vs.currentDir, vs.dirBuffer.data()) != 0) {
    return Status::Fatal(MessageId::kDirectoryUnreadable);
  }
  return Status::Ok();
}

// DOS 2.5: each counter in its sector, sector 360 without the bits of
// sectors 720-1023, then sector 1024. False when a write failed.
bool WriteSplitVtoc(VolumeState& vs) {
  Put16(&vs.vtocBuffer[kVtocFree], vs.freeLower);
  Put16(&vs.vtocBuffer[kDos25FreeUpper], vs.freeUpper);
  std::array<uint8_t, kBootSectorSize> main;
  std::memcpy(main.data(), vs.vtocBuffer.data(), main.size());
  ClearDos25MainTail(main.data());
  return WriteSector(vs, main.data(), kMainVtocSector, 0, false) != 0 &&
         WriteSector(vs, &vs.vtocBuffer[kDos25SaveFrom], kDos25VtocSector, 128, true) != 0;
}

// Sector 360 with the one counter, then the further sectors below it.
bool WriteStackedVtoc(VolumeState& vs) {
  Put16(&vs.vtocBuffer[kVtocFree], static_cast<uint16_t>(vs.freeLower + vs.freeUpper));
  const int count = vs.vtocSectorCount;
  if (count <= 1) return WriteSector(vs, vs.vtocBuffer.data(), kMainVtocSector, 0, false) != 0;
  // The buffer holds the main sector first and the extra ones below it, the
  // last lowest; on the disk they ascend to the main one. One write in disk
  // order: a big volume's 33 sectors were 33 calls.
  const size_t size = static_cast<size_t>(vs.sectorSize);
  std::array<uint8_t, sizeof vs.vtocBuffer> run;
  for (int i = 0; i < count; ++i) {
    std::memcpy(&run[static_cast<size_t>(count - 1 - i) * size],
                &vs.vtocBuffer[static_cast<size_t>(i) * size], size);
  }
  return WriteSectorRun(vs, run.data(), kMainVtocSector - (count - 1), count);
}

}  // namespace

int ReadDirectorySectors(VolumeState& vs, int first, uint8_t* out) {
  // Each sector's first 128 bytes hold its eight entries.
  auto take = [&](int i, const uint8_t* bytes) {
    std::memcpy(out + static_cast<size_t>(kDirSectorBytes * i), bytes, kDirSectorBytes);
  };
  return ReadRange(vs, first, kDirSectorCount, kDirSectorBytes, take);
}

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
  return vs.layout.VtocArea(vs.vtocSectorCount, vs.sectorSize);
}

Status MountVolume(VolumeState& vs) {
  Status outcome = Status::Ok();
  if (const Status container = CheckContainer(vs); !container.ok()) return container.EndingTheRun();
  if (vs.maxSector < kMainVtocSector) return Status::Fatal(MessageId::kNoVtocOrDirectory);
  // Read again from here on, and perhaps in another directory.
  vs.heldSectors.clear();
  vs.currentDirSharedWith.clear();

  vs.vtocBuffer.fill(0);
  if (!ReadSector(vs, vs.vtocBuffer.data(), kMainVtocSector, 0, false)) {
    return Status::Fatal(MessageId::kMainVtocUnreadable);
  }
  vs.vtocType = vs.vtocBuffer[kVtocType];
  vs.totalSectors = Get16(&vs.vtocBuffer[kVtocTotal]);
  vs.freeLower = Get16(&vs.vtocBuffer[kVtocFree]);

  ClassifyVolume(vs);
  // From here on the volume ends where its layout addresses sectors.
  vs.maxSector = vs.layout.LastAddressedSector(vs.maxSector);

  if (vs.Writable() && (vs.totalSectors < 3 || vs.totalSectors > vs.maxSector)) {
    if (ShowBox(vs.Host(), MessageId::kBadSectorCount) != Answer::kYes) {
      return Status::FatalQuiet(Result::kDeclined);
    }
    vs.readOnly = true;
    vs.readOnlyReason = ReadOnlyReason::kBadSectorCount;
    outcome = Status::Quiet(Result::kReadOnly);
  }
  if (Status read = ReadRestOfVtoc(vs); !read.ok()) return read;
  if (Status read = ReadDirectory(vs); !read.ok()) return read;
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
  vs.layout = Dos2Layout();
  vs.vtocType = 0;
  vs.vtocBuffer.fill(0);
  vs.streamFailed = false;
  vs.failure = Status::Ok();
}

Status OpenImage(VolumeState& vs, bool readOnlyRequested) {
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
  if (!vs.imageFile) return Status::Fatal(MessageId::kImageOpenFailed, {vs.imagePath});
  return MountVolume(vs);
}

Status SaveVtoc(VolumeState& vs) {
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return Status::Quiet(Result::kReadOnly);
  }
  const bool ok = vs.layout.UpperVtoc() ? WriteSplitVtoc(vs) : WriteStackedVtoc(vs);
  return ok ? Status::Ok() : Status::Fatal(MessageId::kVtocWriteFailed);
}

Status SaveDirectory(VolumeState& vs) {
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return Status::Quiet(Result::kReadOnly);
  }
  // On 128-byte sectors the buffer is the eight sectors as they lie: one
  // write. On larger ones only each sector's first 128 bytes are ours to
  // write, so the sectors go one by one.
  if (vs.sectorSize == kDirSectorBytes &&
      RunnableSectors(vs, vs.currentDir, kDirSectorCount) == kDirSectorCount) {
    if (!WriteSectorRun(vs, vs.dirBuffer.data(), vs.currentDir, kDirSectorCount)) {
      return Status::Fatal(MessageId::kDirectoryWriteFailed);
    }
    return Status::Ok();
  }
  for (int i = 0; i < kDirSectorCount; ++i) {
    if (!WriteSector(vs, &vs.dirBuffer[static_cast<size_t>(kDirSectorBytes * i)],
                     vs.currentDir + i, kDirSectorBytes, false)) {
      return Status::Fatal(MessageId::kDirectoryWriteFailed);
    }
  }
  return Status::Ok();
}

Status SaveVolume(VolumeState& vs) {
  Status vtoc = SaveVtoc(vs);
  if (!vtoc.ok()) return vtoc;
  return SaveDirectory(vs);
}

bool Proceed(VolumeState& vs, const Status& status) {
  KeepFailure(vs, status);
  return !EndsRun(status);
}

void KeepFailure(VolumeState& vs, const Status& status) {
  if (!EndsRun(status)) return;
  vs.failure = status;
  // Nothing more reaches the image until the next mount, whoever forgets
  // to end the run: the buffers may no longer be the volume's.
  vs.streamFailed = true;
}

}  // namespace veltor
