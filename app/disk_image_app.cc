#include "app/disk_image_app.h"

#include "config/settings.h"
#include "platform/file_settings_store.h"

namespace veltor {

bool CDiskImageApp::OnInit() {
  // wxApp::OnInit is left out on purpose: it would parse the command line
  // itself and refuse an image whose name starts with '-'.
  InstallAssertLogger();
  std::vector<const char*> argv;
  for (const std::string& a : args_) argv.push_back(a.c_str());
  platform_ = std::make_unique<WxPlatform>(static_cast<int>(argv.size()), argv.data());
  // The settings live in a file; without a home folder they last one run.
  if (const std::string folder = FileSettingsStore::DefaultFolder(); !folder.empty()) {
    platform_->SetSettingsStore(std::make_unique<FileSettingsStore>(folder));
  }
  window_ = new WxMainWindow();
  platform_->SetOwner(window_);
  logic_ = std::make_unique<CDiskImageDlg>(*platform_, *window_);
  window_->SetLogic(logic_.get());
  logic_->OnInitDialog();
  if (const std::optional<WindowSize> size = ReadWindowSize(platform_->Settings())) {
    startSize_ = *size;
    wxSize grown = window_->GetMinClientSize();
    grown.IncTo(wxSize(size->width, size->height));
    window_->SetClientSize(grown);
  }
  return true;
}

int CDiskImageApp::OnRun() {
  const int status = window_->RunModal();
  // The size the user left, for the next run; a maximised window keeps
  // the size it had before.
  if (!window_->IsMaximized()) {
    const wxSize size = window_->GetClientSize();
    const WindowSize now{size.x, size.y};
    const bool changed = startSize_ ? *startSize_ != now : size != window_->GetMinClientSize();
    if (changed) StoreWindowSize(platform_->Settings(), now);
  }
  window_->SetLogic(nullptr);
  logic_.reset();
  platform_->SetOwner(nullptr);
  window_->Destroy();
  window_ = nullptr;
  return status;
}

int CDiskImageApp::OnExit() {
  platform_.reset();
  return wxApp::OnExit();
}

}  // namespace veltor
