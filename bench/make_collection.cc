// Writes a synthetic collection of Atari disk images for the scan benchmark:
//   make-collection DIR COUNT
// Every format (single, enhanced and double density as ATR and XFD, full-size
// boot sectors, large volumes of 1041 to 65535 sectors), each about half full
// of files; every 25th image has a damaged bitmap, every 25th (another) is a
// boot-only disk, every 200th is cut short. Each image differs in a byte of
// its first file, so no two hash alike. 100 images per folder.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fs/dos2/directory.h"
#include "fs/dos2/import.h"
#include "fs/dos2/format.h"
#include "tests/support/mounted_disk.h"

namespace {

using namespace veltor;
using namespace veltor::test;

struct Template {
  std::string ext;
  std::vector<uint8_t> bytes;
  int64_t stampAt = 0;    // the first file's first data byte
  int64_t bitmapAt = 0;   // that sector's byte in the VTOC bitmap
  uint8_t bitmapBit = 0;
  int64_t vtocAt = 0;     // sector 360
  int vtocSize = 128;
};

Template Make(const FixtureShape& shape) {
  MountedDisk d;
  d.ui.lenient = true;
  d.Open(shape);
  VolumeState& vs = d.vs();
  // Files of growing size until about half the volume is used.
  const int64_t half = int64_t{vs.maxSector} * (vs.sectorSize - 3) / 2;
  int64_t used = 0;
  for (int i = 0; used < half && i < 60; ++i) {
    const size_t size = static_cast<size_t>(std::min<int64_t>(half - used, 1000 << (i % 6)));
    char name[16];
    std::snprintf(name, sizeof name, "FILE%02d.DAT", i);
    ImportHostFile(d.disk, d.HostFile(name, Ramp(size, i)));
    used += static_cast<int64_t>(size);
  }
  Template t;
  t.ext = shape.xfd ? ".xfd" : ".atr";
  const int first = ReadDirEntry(vs, 0).startSector;
  t.stampAt = d.Offset(first);
  t.vtocAt = d.Offset(kMainVtocSector);
  t.vtocSize = vs.sectorSize;
  t.bitmapAt = t.vtocAt + kBitmapOffset + first / 8;
  t.bitmapBit = static_cast<uint8_t>(0x80 >> (first % 8));
  CloseImage(vs);
  t.bytes = d.Bytes();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-collection DIR COUNT\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  std::vector<Template> small;
  for (const FixtureShape& s :
       {StandardFixtures()[0], StandardFixtures()[0], StandardFixtures()[0], XfdFixtures()[0],
        StandardFixtures()[1], XfdFixtures()[1], StandardFixtures()[4], XfdFixtures()[2],
        FullBootFixtures()[0]}) {
    small.push_back(Make(s));
  }
  std::vector<Template> big;
  for (int sectors : {1041, 1440, 2000, 2880, 4000, 8000, 65535}) {
    big.push_back(Make(FixtureShape{"big", sectors, 256}));
  }
  int64_t total = 0;
  for (int i = 0; i < count; ++i) {
    const Template& t = i % 80 == 79 ? big[static_cast<size_t>(i / 80) % big.size()]
                                     : small[static_cast<size_t>(i) % small.size()];
    std::vector<uint8_t> bytes = t.bytes;
    std::memcpy(&bytes[static_cast<size_t>(t.stampAt)], &i, sizeof i);
    if (i % 25 == 7) bytes[static_cast<size_t>(t.bitmapAt)] |= t.bitmapBit;  // used, marked free
    if (i % 25 == 13) {
      std::fill_n(bytes.begin() + t.vtocAt, t.vtocSize, 0);  // no VTOC: a boot-only disk
    }
    if (i % 200 == 100) bytes.resize(10000);
    const std::string folder = dir + "/" + std::to_string(i / 100);
    ::mkdir(folder.c_str(), 0755);
    char name[32];
    std::snprintf(name, sizeof name, "/disk%05d%s", i, t.ext.c_str());
    WriteHostFile(folder + name, bytes);
    total += static_cast<int64_t>(bytes.size());
  }
  std::printf("%d images, %lld bytes\n", count, static_cast<long long>(total));
  return 0;
}
