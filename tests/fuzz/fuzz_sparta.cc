// Bytes as a SpartaDOS volume of 128-byte sectors, or of SpartaDOS X's
// full-length 512-byte ones when sector 1 says so (after an ATR header, when
// they start with one): the bid, the root's listing, every root entry read,
// and the whole check. Whatever sector 1 and the maps claim, each ends, and
// no read goes past the volume.
#include <cstring>
#include <vector>

#include "fs/sparta/sparta_volume.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor::sparta;
  using veltor::fuzz::Check;
  if (size >= 16 && data[0] == 0x96 && data[1] == 0x02) {
    data += 16;
    size -= 16;
  }
  if (size < 128) return 0;
  const size_t sectorSize = data[31] == 0x01 ? 512 : 128;
  const int sectors = static_cast<int>(std::min<size_t>(size / sectorSize, 65535));
  std::string why;
  const auto header = ParseVolumeHeader(data, static_cast<int>(sectorSize), sectors, &why);
  if (!header) {
    Check(!why.empty(), "a refusal says why");
    return 0;
  }
  Volume volume(*header, [&](int n, uint8_t* buffer) {
    Check(n >= 1 && n <= header->totalSectors, "reads stay inside the volume");
    std::memcpy(buffer, data + sectorSize * static_cast<size_t>(n - 1), n <= 3 ? 128 : sectorSize);
    return true;
  });
  Directory root;
  if (!volume.ReadDirectory(header->rootMap, &root)) {
    Check(root.entries.size() <= kMaxEntries, "no more entries than a directory holds");
    for (const Entry& e : root.entries) {
      std::vector<uint8_t> bytes;
      if (!volume.ReadFile(e, &bytes)) {
        Check(bytes.size() <= sectorSize * header->totalSectors * (sectorSize - 4) / 2,
              "a bounded file");
      }
    }
  }
  const CheckReport report = CheckVolume(volume);
  Check(report.freeBits <= header->totalSectors + 1, "free bits within the bitmap");
  return 0;
}
