#include "app/disk_image_app.h"

namespace veltor {

bool CDiskImageApp::OnInit() {
  InstallAssertLogger();
  std::vector<const char*> argv;
  for (const std::string& a : args_) argv.push_back(a.c_str());
  platform_ = std::make_unique<WxPlatform>(static_cast<int>(argv.size()), argv.data());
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
