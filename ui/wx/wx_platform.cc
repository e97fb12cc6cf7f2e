#include "ui/wx/wx_platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "ui/wx/about_settings_dlg.h"
#include "ui/wx/name_dialogs.h"
#include "ui/wx/wx_text.h"

namespace veltor {

namespace {

// One filter, all files. GTK matches "*.*" only against names that hold a
// dot, so the pattern is "*" while the label stays the familiar one.
constexpr const char* kAllFilesFilter = "All Files (*.*)|*";
constexpr const char* kImportTitle = "Import file(s) to Atari disk";
constexpr const char* kExportTitle = "Export file(s) from Atari disk";

std::atomic<int> assertFailures{0};

}  // namespace

long MessageStyle(Icon icon, Buttons buttons) {
  long style = 0;
  switch (buttons) {
    case Buttons::kOk: style = wxOK; break;
    case Buttons::kOkCancel: style = wxOK | wxCANCEL; break;
    case Buttons::kYesNo: style = wxYES_NO; break;
    case Buttons::kYesNoCancel: style = wxYES_NO | wxCANCEL; break;
  }
  switch (icon) {
    case Icon::kNone: style |= wxICON_NONE; break;
    case Icon::kError: style |= wxICON_ERROR; break;
    case Icon::kWarning: style |= wxICON_WARNING; break;
    case Icon::kQuestion: style |= wxICON_QUESTION; break;
    case Icon::kInformation: style |= wxICON_INFORMATION; break;
  }
  return style;
}

Answer AnswerFromWx(int result, Buttons buttons) {
  switch (result) {
    case wxID_OK: return Answer::kOk;
    case wxID_YES: return Answer::kYes;
    case wxID_NO: return Answer::kNo;
    case wxID_CANCEL:
      // A box without Cancel that still ends "cancelled" was closed another way.
      return buttons == Buttons::kOkCancel || buttons == Buttons::kYesNoCancel ? Answer::kCancel
                                                                               : Answer::kClosed;
    default: return Answer::kClosed;
  }
}

// --- progress ---

WxProgress::WxProgress(wxWindow* owner, const std::string& title,
                       std::chrono::milliseconds delay)
    : owner_(owner), title_(title), start_(Clock::now()), delay_(delay) {}

WxProgress::~WxProgress() { delete dialog_; }

void WxProgress::Update(int done, int total, const std::string& label) {
  const Clock::time_point now = Clock::now();
  if (total < 1) total = 1;
  if (done > total) done = total;
  if (done < 0) done = 0;
  if (!dialog_) {
    if (now - start_ < delay_) return;
    // No wxPD_CAN_ABORT: the batch decides when it ends, never this box.
    // wxPD_AUTO_HIDE: at its end it would otherwise wait for a click.
    dialog_ = new wxProgressDialog(ToWx(title_), ToWx(label), total, owner_,
                                   wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
  } else if (done < total && now - lastUpdate_ < std::chrono::milliseconds(50)) {
    return;  // repaint at most 20 times a second
  }
  lastUpdate_ = now;
  if (dialog_->GetRange() != total) dialog_->SetRange(total);
  dialog_->Update(done, ToWx(label));
}

// --- platform ---

class WxPlatform::OwnerScope {
 public:
  OwnerScope(WxPlatform& p, wxWindow* dialog) : p_(p) { p_.dialogs_.push_back(dialog); }
  ~OwnerScope() { p_.dialogs_.pop_back(); }
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  WxPlatform& p_;
};

Answer WxPlatform::ShowMessage(const std::string& text, const std::string& caption, Icon icon,
                               Buttons buttons) {
  wxMessageDialog box(Owner(), ToWx(text), ToWx(caption), MessageStyle(icon, buttons));
  return AnswerFromWx(box.ShowModal(), buttons);
}

void WxPlatform::FatalError(const std::string& text, const std::string& caption) {
  ShowMessage(text, caption, Icon::kError, Buttons::kOk);
  std::fflush(nullptr);
  std::_Exit(1);
}

void WxPlatform::Exit(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

DialogResult WxPlatform::ShowAtariNameDialog(AtariNameDialogData& data) {
  CAtariNameDlg dlg(Owner(), data);
  OwnerScope scope(*this, &dlg);
  return dlg.Run();
}

DialogResult WxPlatform::ShowMakeDirDialog(MakeDirDialogData& data) {
  CMakeDirDlg dlg(Owner(), data);
  OwnerScope scope(*this, &dlg);
  return dlg.Run();
}

DialogResult WxPlatform::ShowAboutSettingsDialog(AboutSettingsData& data) {
  CAboutSettingsDlg dlg(Owner(), *this, data);
  OwnerScope scope(*this, &dlg);
  return dlg.Run();
}

std::vector<std::string> WxPlatform::ShowOpenFilesDialog(const std::string& title) {
  wxFileDialog dlg(Owner(), title.empty() ? wxString(kImportTitle) : ToWx(title), wxString(),
                   wxString(), kAllFilesFilter,
                   wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
  std::vector<std::string> paths;
  if (dlg.ShowModal() != wxID_OK) return paths;
  wxArrayString chosen;
  dlg.GetPaths(chosen);
  for (const wxString& p : chosen) paths.push_back(PathFromWx(p));
  return paths;
}

std::optional<std::string> WxPlatform::ShowSaveFileDialog(const std::string& initialPath) {
  // The start name is normally a bare "NAME.EXT"; a folder in front of it
  // becomes the start folder.
  const PathParts parts = SplitPath(initialPath);
  wxFileDialog dlg(Owner(), kExportTitle, ToWx(parts.folder), ToWx(parts.name), kAllFilesFilter,
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  return PathFromWx(dlg.GetPath());
}

std::unique_ptr<Progress> WxPlatform::BeginProgress(const std::string& title) {
  // The batch asks for a display only once it has run for about a second.
  return std::make_unique<WxProgress>(Owner(), title, std::chrono::milliseconds(0));
}

// --- asserts ---

namespace {

void LogAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
               const wxString& msg) {
  ++assertFailures;
  std::fprintf(stderr, "veltor: wx assertion failed at %s:%d in %s: %s %s\n",
               static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(func.utf8_str()),
               static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(msg.utf8_str()));
  std::fflush(stderr);
}

}  // namespace

void InstallAssertLogger() { wxSetAssertHandler(LogAssert); }

int AssertFailures() { return assertFailures.load(); }

}  // namespace veltor
