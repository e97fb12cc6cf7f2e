#include "app/disk_image_app.h"

#include <csignal>

#include "config/settings.h"
#include "platform/file_settings_store.h"

namespace veltor {

namespace {

// Called from the event loop (not in the signal's own context), so it may
// do what the close box does.
void OnEndSignal(int) {
  if (auto* app = dynamic_cast<VeltorApp*>(wxTheApp)) app->RequestEnd();
}

}  // namespace

void VeltorApp::RequestEnd() {
  if (platform_) platform_->RequestEnd();
  // During start-up the window isn't running yet: it then never shows.
  if (window_ && window_->IsModal()) {
    window_->RequestEnd();
  } else {
    endBeforeRun_ = true;
  }
}

bool VeltorApp::OnInit() {
  // wxApp::OnInit is left out on purpose: it would parse the command line
  // itself and refuse an image whose name starts with '-'.
  InstallAssertLogger();
  // Logout, kill and Ctrl+C end the run as the close box does: temporary
  // copies and drag-out folders go, a running command finishes its file.
  // A signal ignored by whoever started us (nohup, a background job) stays
  // ignored.
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    SetSignalHandler(signal, OnEndSignal);
  }
  std::vector<const char*> argv;
  for (const std::string& a : args_) argv.push_back(a.c_str());
  platform_ = std::make_unique<WxPlatform>(static_cast<int>(argv.size()), argv.data());
  // The settings live in a file; without a home folder they last one run.
  if (const std::string folder = FileSettingsStore::DefaultFolder(); !folder.empty()) {
    platform_->SetSettingsStore(std::make_unique<FileSettingsStore>(folder, *platform_));
  }
  window_ = new WxMainWindow();
  platform_->SetOwner(window_);
  logic_ = std::make_unique<DiskImagePresenter>(*platform_, *window_);
  window_->SetLogic(logic_.get());
  logic_->Start();
  if (const std::optional<WindowSize> size = ReadWindowSize(platform_->Settings())) {
    startSize_ = *size;
    wxSize grown = window_->GetMinClientSize();
    grown.IncTo(wxSize(size->width, size->height));
    window_->SetClientSize(grown);
  }
  return true;
}

int VeltorApp::OnRun() {
  if (endBeforeRun_) window_->EndRun();
  const int status = endBeforeRun_ ? 0 : window_->RunModal();
  // The size the user left, for the next run; a maximised window keeps
  // the size it had before.
  if (!window_->IsMaximized()) {
    const wxSize size = window_->GetClientSize();
    const WindowSize now{size.x, size.y};
    const bool changed = startSize_ ? *startSize_ != now : size != window_->GetMinClientSize();
    // A size that can't be kept costs only the next run's default size: no
    // box at the end of a run.
    if (changed) (void)StoreWindowSize(platform_->Settings(), now);
  }
  window_->SetLogic(nullptr);
  logic_.reset();
  platform_->SetOwner(nullptr);
  window_->Destroy();
  window_ = nullptr;
  return status;
}

int VeltorApp::OnExit() {
  platform_.reset();
  return wxApp::OnExit();
}

}  // namespace veltor
