// ATX, PRO and gzip file bytes -> the recorded disk, the unpacked image.
// Whatever the bytes, the reading ends; every sector of a recorded disk has a
// condition, and one without a good copy reads as zeros (never bytes from
// outside the file's data); nothing unpacks past its cap.
#include <algorithm>

#include "image/gzip_image.h"
#include "image/recorded_disk.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void CheckDisk(const veltor::RecordedDisk& got) {
  using veltor::fuzz::Check;
  Check(got.ok == got.error.empty(), "an error is given exactly when reading fails");
  if (!got.ok) return;
  Check(got.conditions.size() == static_cast<size_t>(got.disk.Sectors()),
        "every sector has a condition");
  Check(got.disk.Sectors() >= 720 && got.disk.Sectors() <= 256 * 26, "a bounded disk");
  for (int s = 1; s <= got.disk.Sectors(); ++s) {
    if (got.ConditionOf(s) == veltor::SectorCondition::kGood) continue;
    const uint8_t* bytes = got.disk.Sector(s);
    Check(std::all_of(bytes, bytes + got.disk.LengthOf(s), [](uint8_t b) { return b == 0; }),
          "a bad sector holds no data");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  // Both readers see every input: a PRO file is no ATX, but neither may
  // misread the other's bytes.
  CheckDisk(veltor::ReadAtx(bytes));
  CheckDisk(veltor::ReadPro(bytes));
  constexpr size_t kCap = 1 << 20;
  const veltor::Unpacked unpacked = veltor::Gunzip(bytes, kCap);
  veltor::fuzz::Check(unpacked.ok == unpacked.error.empty(), "an error exactly on failure");
  veltor::fuzz::Check(unpacked.bytes.size() <= kCap, "never past the cap");
  return 0;
}
