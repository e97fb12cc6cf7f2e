// Image bytes -> open and mount, VTOC dump, allocation, save and mount again,
// write-protect switch. FatalErrorException and ExitException are the
// program's normal ends; anything else that escapes, a sanitizer report or a
// broken invariant is a finding.
#include <cstdlib>
#include <cstring>
#include <random>

#include "tests/fuzz/fuzz_support.h"

namespace veltor::fuzz {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void Allocate(VolumeState& vs) {
  const BitmapCount before = CountBitmap(vs);
  Check(before.used + before.free == vs.maxSector, "the bitmap counts add up to maxSector");
  int s = FindFreeSector(vs, 4);
  for (int n = 0; n < 8 && s > 0; ++n) {
    Check(s >= 4 && s <= vs.maxSector && SectorIsFree(vs, s), "a found sector is free and in range");
    Check(MarkSector(vs, s, false) != kMarkOutOfRange, "a found sector can be marked");
    s = FindFreeSector(vs, s + 1);
  }
  if (s > 0) MarkSector(vs, s - 1, true);
}

void SaveAndRemount(VolumeState& vs) {
  auto expected = vs.vtocBuffer;
  const uint16_t lower = vs.freeLower, upper = vs.freeUpper;
  if (!SaveVolume(vs)) return;
  MountVolume(vs);
  // The counters reach the buffer only at the save.
  if (vs.dos25) {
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
  MountVolume(vs);
}

}  // namespace
}  // namespace veltor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  using namespace veltor::fuzz;
  FuzzSession s(data, size);
  PrepareVolume(s);
  try {
    OpenImage(s.vs);
    (void)VtocDumpText(s.vs);
    Transfers(s.vs);
    Allocate(s.vs);
    SaveAndRemount(s.vs);
    ToggleWriteProtect(s.vs);
    ToggleWriteProtect(s.vs);
    (void)VtocDumpText(s.vs);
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
