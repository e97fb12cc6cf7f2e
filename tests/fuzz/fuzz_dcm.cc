// DCM archive bytes -> the decoded disk. An archive that decodes must stay
// within what the format can describe, and encoding the disk again must give
// an archive that decodes to the very same disk.
#include <string>

#include "image/dcm_codec.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  using veltor::fuzz::Check;
  const DcmDecoded decoded = DecodeDcm({data, size});
  Check(decoded.ok == decoded.error.empty(), "an error is given exactly when decoding fails");
  if (!decoded.ok) return 0;
  const FlatDisk& disk = decoded.disk;
  Check(disk.SectorSize() == 128 || disk.SectorSize() == 256, "sectors of 128 or 256 bytes");
  Check(disk.Sectors() >= 720 && disk.Sectors() <= kDcmMaxSectors, "720 to 9999 sectors");
  std::string error;
  const std::vector<uint8_t> again = EncodeDcm(disk, &error);
  Check(!again.empty(), "a decoded disk can be encoded");
  const DcmDecoded back = DecodeDcm(again);
  Check(back.ok, "what the encoder wrote decodes");
  Check(back.disk == disk, "and gives the same disk");
  return 0;
}
