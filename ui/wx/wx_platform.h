// The platform of the GUI: boxes and dialogs with wx, everything else POSIX.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/progdlg.h>
#include <wx/window.h>

#include "platform/desktop_association.h"
#include "platform/posix_platform.h"

namespace veltor {

// The file names chosen in a file dialog, as the file system's bytes;
// nullopt where the toolkit can't tell them.
std::optional<std::vector<std::string>> ChooserFileNames(wxWindow* dialog);

// wx style flags of a box, the button that Escape, the close button and
// Alt+F4 press (the one that changes nothing), and the box's answer for a
// wx result.
long MessageStyle(Icon icon, Buttons buttons);
int EscapeId(Buttons buttons);
Answer AnswerFromWx(int result, Buttons buttons);

// Shows a wxProgressDialog once the batch has run for `delay`; until then,
// and for short batches, nothing at all. It has no Cancel button and takes
// no input, so it never changes what the batch asks or in which order.
class WxProgress : public Progress {
 public:
  WxProgress(wxWindow* owner, const std::string& title,
             std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
  ~WxProgress() override;
  void Update(int done, int total, const std::string& label) override;

  bool Shown() const { return dialog_ != nullptr; }

 private:
  using Clock = std::chrono::steady_clock;
  wxWindow* owner_;
  std::string title_;
  Clock::time_point start_;
  Clock::time_point lastUpdate_;
  std::chrono::milliseconds delay_;
  wxProgressDialog* dialog_ = nullptr;
};

class WxPlatform : public PosixPlatform {
 public:
  // VELTOR_BOX_LOG names a file that gets one line "CAPTION: ANSWER" for
  // every box closed (a hook for the GUI tests, as VELTOR_VIEW_DUMP is).
  WxPlatform(int argc, const char* const* argv);

  // The main window: owner of every box and dialog. May be hidden (start-up).
  void SetOwner(wxWindow* owner) { owner_ = owner; }
  // The window that owns a box shown now: the innermost dialog of ours that
  // is open, else the main window.
  wxWindow* Owner() const { return dialogs_.empty() ? owner_ : dialogs_.back(); }

  Answer ShowMessage(const std::string& text, const std::string& caption, Icon icon,
                     Buttons buttons) override;
  [[noreturn]] void FatalError(const std::string& text, const std::string& caption) override;
  [[noreturn]] void Exit(int status) override;
  DialogResult ShowAtariNameDialog(AtariNameDialogData& data) override;
  DialogResult ShowMakeDirDialog(MakeDirDialogData& data) override;
  DialogResult ShowAboutSettingsDialog(AboutSettingsData& data) override;
  std::vector<std::string> ShowOpenFilesDialog(const std::string& title) override;
  std::optional<std::string> ShowSaveFileDialog(const std::string& initialPath) override;
  std::unique_ptr<Progress> BeginProgress(const std::string& title) override;
  void ShowVtocDump(const std::string& text, const DiskMapCells& map) override;
  std::optional<std::string> ShowOpenImageDialog(const std::string& currentImage) override;
  std::chrono::steady_clock::duration TimeAtBoxes() override { return timeAtBoxes_; }
  bool EndRequested() override { return endRequested_; }
  // This desktop's association (freedesktop.org MIME and desktop entries).
  FileAssociation* DesktopAssociation() override { return &desktopAssociation_; }
  // The program is to end (a signal): every box and dialog of ours that is
  // open ends as if cancelled, and none is shown any more; each then gives
  // the answer that changes nothing.
  void RequestEnd();

 private:
  // Keeps `dialog` as the owner of boxes while it is open.
  class OwnerScope;
  void LogBoxAnswer(const std::string& caption, Answer answer);

  wxWindow* owner_ = nullptr;
  std::vector<wxWindow*> dialogs_;
  std::chrono::steady_clock::duration timeAtBoxes_{};
  bool endRequested_ = false;
  XdgAssociation desktopAssociation_;
  std::string boxLog_;
};

// Routes wx assertion failures to stderr: a blocking assert box would hang
// a run without a user. Every failure also bumps AssertFailures().
void InstallAssertLogger();
int AssertFailures();

}  // namespace veltor
