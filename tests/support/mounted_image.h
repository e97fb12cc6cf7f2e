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
  // Opens as the front ends do: a failure that ends the run ends it
  // (the double throws).
  Result OpenPath(const std::string& p, bool readOnly = false) {
    VolumeState& vs = State();
    vs.platform = &ui;
    vs.imagePath = p;
    DetectImageKind(vs, p);
    ResetVolumeState(vs);
    const Status opened = OpenImage(vs, readOnly);
    EndRunIfFailed(ui, opened);
    return opened.result();
  }
  std::vector<uint8_t> Bytes() const { return ReadHostFile(path); }
};

// Saves as the front ends do: a failed save ends the run (the double throws).
inline Result SaveVolumeOrEnd(VolumeState& vs) {
  const Status saved = SaveVolume(vs);
  EndRunIfFailed(vs.Host(), saved);
  return saved.result();
}
// The same for a mount.
inline Result MountVolumeOrEnd(VolumeState& vs) {
  const Status mounted = MountVolume(vs);
  EndRunIfFailed(vs.Host(), mounted);
  return mounted.result();
}

struct MountedImage : ImageInFolder {
  VolumeState vs;
  VolumeState& State() override { return vs; }
};

}  // namespace veltor::test
