#include "app/disk_image_app.h"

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
  return true;
}

int CDiskImageApp::OnRun() {
  const int status = window_->RunModal();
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
