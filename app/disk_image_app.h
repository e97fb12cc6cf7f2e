// VeltorApp: one run of the GUI on one image.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/app.h>

#include "config/settings.h"
#include "ui/disk_image_presenter.h"
#include "ui/wx/main_window.h"
#include "ui/wx/wx_platform.h"

namespace veltor {

class VeltorApp : public wxApp {
 public:
  // The arguments as the process got them, byte for byte (wx's own copy is
  // re-encoded and GTK takes its options out of it).
  explicit VeltorApp(std::vector<std::string> args) : args_(std::move(args)) {}

  // Start-up: the platform, the window and the whole start-up sequence of
  // the logic, all before the window is first shown, so that a fatal error
  // or a run without an image ends before it appears.
  bool OnInit() override;
  // Runs the window modally; its result is the exit status.
  int OnRun() override;
  int OnExit() override;
  // A signal asked the run to end.
  void RequestEnd();

 private:
  std::vector<std::string> args_;
  std::unique_ptr<WxPlatform> platform_;
  WxMainWindow* window_ = nullptr;
  std::unique_ptr<DiskImagePresenter> logic_;
  bool endBeforeRun_ = false;  // a signal came before the window ran
  std::optional<WindowSize> startSize_;  // as stored when the run began
};

}  // namespace veltor
