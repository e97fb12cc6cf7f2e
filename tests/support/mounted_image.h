// An image file in a temporary folder, opened and mounted through the
// scripted platform: the usual starting point of a test.
#pragma once

#include <string>
#include <vector>

#include "image/volume.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"

namespace veltor::test {

class RecordingView : public VolumeView {
 public:
  void ShowButtonStates(const ButtonStates& states) override { shown.push_back(states); }
  std::vector<ButtonStates> shown;
};

struct MountedImage {
  TempDir dir;
  ScriptedPlatform ui;
  RecordingView view;
  VolumeState vs;
  std::string path;

  // Writes `bytes` as `name` and opens it like start-up does.
  void Open(const std::vector<uint8_t>& bytes, const std::string& name = "disk.atr") {
    path = dir.File(name);
    WriteHostFile(path, bytes);
    OpenPath(path);
  }
  void Open(const FixtureSpec& spec) {
    Open(BuildFormattedImage(spec), spec.xfd ? "disk.xfd" : "disk.atr");
  }
  void OpenPath(const std::string& p, bool readOnly = false) {
    vs.platform = &ui;
    vs.view = &view;
    vs.imagePath = p;
    DetectImageKind(vs, p);
    ResetVolumeState(vs);
    OpenImage(vs, readOnly);
  }
  std::vector<uint8_t> Bytes() const { return ReadHostFile(path); }
};

}  // namespace veltor::test
