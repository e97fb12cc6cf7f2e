// Image bytes -> open and mount, VTOC dump, allocation, save and mount again;
// list, export every file (in the subdirectories too), delete one, import
// one, make a directory, rename one, save; check and repair the map; the
// write-protect switch.
// FatalErrorException and ExitException are the program's normal ends;
// anything else that escapes, a sanitizer report or a broken invariant is a
// finding.
#include <cstdlib>
#include <cstring>
#include <random>

#include "fs/dos2/check.h"
#include "fs/dos2/delete.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/bitmap.h"
#include "fs/dos2/disk_info.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/mounted_image.h"

namespace veltor::fuzz {
namespace {

void Allocate(VolumeState& vs) {
  const BitmapCount before = CountBitmap(vs);
  Check(before.used + before.free == vs.maxSector, "the bitmap counts add up to maxSector");
  int s = FindFreeSector(vs, 4);
  for (int n = 0; n < 8 && s > 0; ++n) {
    Check(s >= 4 && s <= vs.maxSector && SectorIsFree(vs, s), "a found sector is free and in range");
    Check(MarkSector(vs, s, false) != BitmapHalf::kOutOfRange, "a found sector can be marked");
    s = FindFreeSector(vs, s + 1);
  }
  if (s > 0) MarkSector(vs, s - 1, true);
}

void SaveAndRemount(VolumeState& vs) {
  auto expected = vs.vtocBuffer;
  const uint16_t lower = vs.freeLower, upper = vs.freeUpper;
  if (test::SaveVolumeOrEnd(vs) != Result::kDone) return;
  test::MountVolumeOrEnd(vs);
  // The counters reach the buffer only at the save.
  if (vs.layout.UpperVtoc()) {
    Put16(&expected[kVtocFree], lower);
    Put16(&expected[kDos25FreeUpper], upper);
    Check(lower == vs.freeLower && upper == vs.freeUpper, "DOS 2.5 counters survive a save");
  } else {
    Put16(&expected[kVtocFree], uint16_t(lower + upper));
    Check(vs.freeLower == uint16_t(lower + upper), "the free counter survives a save");
  }
  const size_t used = size_t(vs.vtocSectorCount) * size_t(vs.sectorSize);
  Check(std::memcmp(expected.data(), vs.vtocBuffer.data(), std::min(used, expected.size())) == 0,
        "the VTOC mounts as it was saved");
}

void Transfers(VolumeState& vs) {
  uint8_t buf[256];
  for (int s : {-1, 0, 1, 3, 4, int(vs.maxSector), vs.maxSector + 1, 1024}) {
    ReadSector(vs, buf, s, 0, false);
    ReadSector(vs, buf, s, 128, true);
  }
  // A failed transfer stops counting at the next mount.
  test::MountVolumeOrEnd(vs);
}

// A small host file to import, made once.
const std::string& HostFile() {
  static const std::string path = [] {
    const std::string p = ScratchDir() + "/FUZZ.DAT";
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
    test::WriteHostFile(p, bytes);
    return p;
  }();
  return path;
}

void ExportAll(Disk& disk) {
  const std::vector<ListedEntry> rows = disk.listing.entries;
  for (const ListedEntry& row : rows) {
    if (row.slot < 0) continue;
    if (IsSubdirectory(disk.vs, row.slot)) continue;
    ExportFile(disk, ScratchDir() + "/export.bin", row.slot);
  }
}

void FileOperations(Disk& disk, uint8_t choice) {
  ListDirectory(disk);
  ExportAll(disk);
  // Into each subdirectory of the root and back.
  const std::vector<ListedEntry> rows = disk.listing.entries;
  for (const ListedEntry& row : rows) {
    if (row.slot < 0 || !IsSubdirectory(disk.vs, row.slot)) continue;
    EnterDirectory(disk, row.slot);
    ExportAll(disk);
    LeaveDirectory(disk);
  }
  if (!disk.vs.Writable()) return;
  disk.solidDelete = (choice & 1) != 0;
  if (!disk.listing.entries.empty() && disk.listing.entries[0].slot >= 0) {
    DeleteEntry(disk, disk.listing.entries[0].slot);
  }
  ImportHostFile(disk, HostFile());
  ListDirectory(disk);
  if (disk.vs.layout.Subdirectories()) {
    static_cast<test::ScriptedPlatform&>(disk.Host())
        .makeDirAnswers.push_back({DialogResult::kOk, "NEWDIR", ""});
    MakeDirectory(disk);
  }
  if (!disk.listing.entries.empty() && disk.listing.entries.back().slot >= 0) {
    RenameEntry(disk, disk.listing.entries.back().slot, "RENAMED", "X");
  }
  ListDirectory(disk);
}

// The check reads the whole tree and changes nothing; when it finds no
// damaged chain, the repaired map checks clean.
void CheckAndRepair(Disk& disk) {
  VolumeState& vs = disk.vs;
  const auto dir = vs.dirBuffer;
  const uint16_t current = vs.currentDir;
  const VolumeCheck check = CheckVolume(vs);
  Check(vs.dirBuffer == dir && vs.currentDir == current, "check leaves the directory alone");
  Check(check.owned.size() == size_t(vs.maxSector) + 1, "check owns a flag per sector");
  if (check.readFailed || check.vtocShared || !vs.Writable()) return;
  RebuildAllocationMap(vs, check);
  if (test::SaveVolumeOrEnd(vs) != Result::kDone) return;
  test::MountVolumeOrEnd(vs);
  const VolumeCheck after = CheckVolume(vs);
  Check(after.chainProblems == check.chainProblems, "the repair leaves the chains alone");
  if (check.chainProblems.empty()) Check(after.mapProblems.empty(), "the repaired map is clean");
  ListDirectory(disk);
}

}  // namespace
}  // namespace veltor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  using namespace veltor::fuzz;
  FuzzSession s(data, size);
  PrepareVolume(s);
  VolumeState& vs = s.vs();
  try {
    EndRunIfFailed(vs.Host(), OpenImage(vs));
    (void)VtocDumpText(vs);
    Transfers(vs);
    Allocate(vs);
    SaveAndRemount(vs);
    FileOperations(s.disk, size ? data[size - 1] : 0);
    EndRunIfFailed(vs.Host(), vs.failure);
    SaveAndRemount(vs);
    CheckAndRepair(s.disk);
    ToggleWriteProtect(vs);
    EndRunIfFailed(vs.Host(), vs.failure);
    ToggleWriteProtect(vs);
    EndRunIfFailed(vs.Host(), vs.failure);
    (void)VtocDumpText(vs);
  } catch (const test::FatalErrorException&) {
  } catch (const test::ExitException&) {
  }
  return 0;
}

// Most of an image is sector data nobody reads; aim most mutations at the
// parts the program interprets: the header, the VTOC, the root directory and
// the first data sectors.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  std::minstd_rand rng(seed);
  const bool atr = size >= 16 && data[0] == 0x96 && data[1] == 0x02;
  if (!atr || rng() % 4 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  const int ss = (data[4] | (data[5] << 8)) == 256 ? 256 : 128;
  auto offset = [&](int sector) {
    return sector <= 3 ? 16 + (sector - 1) * 128 : 16 + 384 + (sector - 4) * ss;
  };
  size_t from = 0, len = 16;
  switch (rng() % 4) {
    case 0: break;  // the header
    case 1: {       // one VTOC sector, 360 and the ones below it
      const int sector = 360 - int(rng() % 4);
      from = size_t(offset(sector));
      len = size_t(ss);
      break;
    }
    case 2:  // the root directory, 361-368
      from = size_t(offset(361 + int(rng() % 8)));
      len = 128;
      break;
    default:  // a data sector near the start, where files begin
      from = size_t(offset(4 + int(rng() % 32)));
      len = size_t(ss);
      break;
  }
  if (from >= size) return LLVMFuzzerMutate(data, size, maxSize);
  len = std::min(len, size - from);
  std::vector<uint8_t> slice(data + from, data + from + len);
  const size_t n = LLVMFuzzerMutate(slice.data(), len, len);
  std::memcpy(data + from, slice.data(), n);
  return size;
}
