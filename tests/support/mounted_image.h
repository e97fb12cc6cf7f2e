// An image file in a temporary folder, opened and mounted through the
// scripted platform: the usual starting point of a test.
#pragma once

#include <string>
#include <vector>

#include "fs/dos2/bitmap.h"
#include "fs/dos2/disk_info.h"
#include "fs/dos2/mount.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"

namespace veltor::test {

// A test folder with one image file, opened and mounted like start-up does
// into the VolumeState that State() names.
struct ImageInFolder {
  TempDir dir;
  ScriptedPlatform ui;
  std::string path;

  virtual ~ImageInFolder() = default;
  virtual VolumeState& State() = 0;

  // Writes `bytes` as `name` and opens it.
  void Open(const std::vector<uint8_t>& bytes, const std::string& name = "disk.atr") {
    path = dir.File(name);
    WriteHostFile(path, bytes);
    OpenPath(path);
  }
  void Open(const FixtureShape& shape) {
    Open(BuildFormattedImage(shape), shape.xfd ? "disk.xfd" : "disk.atr");
  }
  Result OpenPath(const std::string& p, bool readOnly = false) {
    VolumeState& vs = State();
    vs.platform = &ui;
    vs.imagePath = p;
    DetectImageKind(vs, p);
    ResetVolumeState(vs);
    return OpenImage(vs, readOnly);
  }
  std::vector<uint8_t> Bytes() const { return ReadHostFile(path); }
};

struct MountedImage : ImageInFolder {
  VolumeState vs;
  VolumeState& State() override { return vs; }
};

}  // namespace veltor::test
