// Builds formatted, empty Atari DOS volumes as ATR or XFD file bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltor::test {

enum class VolumeFormat {
  kDos2,   // DOS 2.0S/2.0D and MyDOS-style large volumes: VTOC 360 and below
  kDos25,  // DOS 2.5 enhanced density: secondary VTOC in sector 1024
};

struct FixtureShape {
  std::string name;  // short id, e.g. "720x128"
  int sectors = 720;
  int sectorSize = 128;
  VolumeFormat format = VolumeFormat::kDos2;
  uint8_t vtocType = 2;
  bool xfd = false;
  int lastUsable = 0;  // highest free sector at format; 0 = the format's default
  // ATR of 256-byte sectors only: sectors 1-3 stored as full 256-byte sectors,
  // as other tools write them.
  bool fullSizeBootSectors = false;
};

// Where the builder puts sector s in the file: written apart from the image
// layer's LocateSector, so that the two cannot share a mistake.
int64_t FixtureSectorOffset(int header, int sectorSize, bool fullSizeBootSectors, int s);
// Number of VTOC sectors the mount will expect for this geometry.
int FixtureVtocSectors(const FixtureShape& shape);
// The image file's bytes: header (ATR), then every sector.
std::vector<uint8_t> BuildFormattedImage(const FixtureShape& shape);
// Every row of the common-images table, as ATR.
std::vector<FixtureShape> StandardFixtures();
// The geometries that also exist as XFD.
std::vector<FixtureShape> XfdFixtures();
// 256-byte-sector ATR geometries with full-size boot sectors.
std::vector<FixtureShape> FullBootFixtures();

// A medium volume whose file ends in the middle of sector 1000; the medium
// limit keeps maxSector at 1023, so that sector passes the range test.
std::vector<uint8_t> CutInsideSector1000();

// Writes bytes to a host file; throws std::runtime_error on failure.
void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadHostFile(const std::string& path);

}  // namespace veltor::test
