#include "ui/wx/wx_platform.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

#include "ui/wx/about_settings_dlg.h"
#include "ui/wx/name_dialogs.h"
#include "ui/wx/vtoc_dialog.h"
#include "ui/wx/wx_text.h"

namespace veltor {

namespace {

// One filter, all files. GTK matches "*.*" only against names that hold a
// dot, so the pattern is "*" while the label stays the familiar one.
constexpr const char* kAllFilesFilter = "All Files (*.*)|*";
constexpr const char* kImportTitle = "Import file(s) to Atari disk";
constexpr const char* kExportTitle = "Export file(s) from Atari disk";

std::atomic<int> assertFailures{0};

const char* AnswerName(Answer answer) {
  switch (answer) {
    case Answer::kOk: return "OK";
    case Answer::kCancel: return "Cancel";
    case Answer::kYes: return "Yes";
    case Answer::kNo: return "No";
    case Answer::kClosed: return "closed";
  }
  return "?";
}

// The GTK file chooser hands wx its file names converted to text, and a name
// that isn't valid UTF-8 comes out empty. The chooser itself gives the file
// system's bytes; its functions are looked up in the running program (wx
// has loaded GTK), so no GTK headers are needed.
struct GSListNode {
  void* data;
  GSListNode* next;
};
template <typename F>
F GtkFunction(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

std::optional<std::vector<std::string>> ChooserFileNames(wxWindow* dialog) {
#ifdef __WXGTK__
  using GetFilenames = GSListNode* (*)(void*);
  using Free = void (*)(void*);
  using FreeList = void (*)(GSListNode*);
  const auto getFilenames = GtkFunction<GetFilenames>("gtk_file_chooser_get_filenames");
  const auto gFree = GtkFunction<Free>("g_free");
  const auto freeList = GtkFunction<FreeList>("g_slist_free");
  if (!dialog || !dialog->GetHandle() || !getFilenames || !gFree || !freeList) {
    return std::nullopt;
  }
  GSListNode* list = getFilenames(dialog->GetHandle());
  std::vector<std::string> names;
  for (GSListNode* n = list; n; n = n->next) {
    if (n->data) names.emplace_back(static_cast<const char*>(n->data));
    gFree(n->data);
  }
  freeList(list);
  return names;
#else
  (void)dialog;
  return std::nullopt;
#endif
}

long MessageStyle(Icon icon, Buttons buttons) {
  long style = 0;
  switch (buttons) {
    case Buttons::kOk: style = wxOK; break;
    case Buttons::kOkCancel: style = wxOK | wxCANCEL; break;
    case Buttons::kYesNo: style = wxYES_NO; break;
    case Buttons::kYesNoCancel: style = wxYES_NO | wxCANCEL; break;
    case Buttons::kYesNoDefaultNo: style = wxYES_NO | wxNO_DEFAULT; break;
  }
  switch (icon) {
    // No icon flag at all: the generic box draws no icon then (wxICON_NONE
    // would make it ask the art provider for one and fail).
    case Icon::kNone: break;
    case Icon::kError: style |= wxICON_ERROR; break;
    case Icon::kWarning: style |= wxICON_WARNING; break;
    case Icon::kQuestion: style |= wxICON_QUESTION; break;
    case Icon::kInformation: style |= wxICON_INFORMATION; break;
  }
  return style;
}

int EscapeId(Buttons buttons) {
  // Left to wx, a box without Cancel takes its affirmative button for
  // Escape and the close button: Yes, on "Delete file ... ?".
  switch (buttons) {
    case Buttons::kOk: return wxID_OK;
    case Buttons::kYesNo:
    case Buttons::kYesNoDefaultNo: return wxID_NO;
    case Buttons::kOkCancel:
    case Buttons::kYesNoCancel: return wxID_CANCEL;
  }
  return wxID_CANCEL;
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

// Also counts the time the dialog is open as time at boxes (the outermost
// one only: nested boxes are inside its time).
class WxPlatform::OwnerScope {
 public:
  OwnerScope(WxPlatform& p, wxWindow* dialog) : p_(p), opened_(std::chrono::steady_clock::now()) {
    p_.dialogs_.push_back(dialog);
  }
  ~OwnerScope() {
    p_.dialogs_.pop_back();
    if (p_.dialogs_.empty()) p_.timeAtBoxes_ += std::chrono::steady_clock::now() - opened_;
  }
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  WxPlatform& p_;
  std::chrono::steady_clock::time_point opened_;
};

WxPlatform::WxPlatform(int argc, const char* const* argv) : PosixPlatform(argc, argv) {
  if (const char* log = std::getenv("VELTOR_BOX_LOG")) boxLog_ = log;
}

void WxPlatform::RequestEnd() {
  endRequested_ = true;
  // Outermost last: each modal loop ends once control is back in it.
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
    if (auto* dialog = dynamic_cast<wxDialog*>(*it); dialog && dialog->IsModal()) {
      dialog->EndModal(wxID_CANCEL);
    }
  }
}

Answer WxPlatform::ShowMessage(const std::string& text, const std::string& caption, Icon icon,
                               Buttons buttons) {
  if (endRequested_) return AnswerFromWx(wxID_CANCEL, buttons);
  // The generic box: GTK's native one drops the icon, and then errors,
  // warnings and questions all look alike.
  wxGenericMessageDialog box(Owner(), ToWx(text), ToWx(caption), MessageStyle(icon, buttons));
  box.SetEscapeId(EscapeId(buttons));
  OwnerScope scope(*this, &box);
  const Answer answer = AnswerFromWx(box.ShowModal(), buttons);
  LogBoxAnswer(caption, answer);
  return answer;
}

void WxPlatform::LogBoxAnswer(const std::string& caption, Answer answer) {
  if (boxLog_.empty()) return;
  if (std::FILE* log = std::fopen(boxLog_.c_str(), "a")) {
    std::fprintf(log, "%s: %s\n", caption.c_str(), AnswerName(answer));
    std::fclose(log);
  }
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
  if (endRequested_) return DialogResult::kCancel;
  AtariNameDialog dlg(Owner(), data);
  OwnerScope scope(*this, &dlg);
  return dlg.Run();
}

DialogResult WxPlatform::ShowMakeDirDialog(MakeDirDialogData& data) {
  if (endRequested_) return DialogResult::kCancel;
  MakeDirDialog dlg(Owner(), data);
  OwnerScope scope(*this, &dlg);
  return dlg.Run();
}

DialogResult WxPlatform::ShowAboutSettingsDialog(AboutSettingsData& data) {
  if (endRequested_) return DialogResult::kCancel;
  AboutSettingsDialog dlg(Owner(), *this, data);
  OwnerScope scope(*this, &dlg);
  return dlg.Run();
}

std::vector<std::string> WxPlatform::ShowOpenFilesDialog(const std::string& title) {
  if (endRequested_) return {};
  wxFileDialog dlg(Owner(), title.empty() ? wxString(kImportTitle) : ToWx(title), wxString(),
                   wxString(), kAllFilesFilter,
                   wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
  OwnerScope scope(*this, &dlg);
  std::vector<std::string> paths;
  if (dlg.ShowModal() != wxID_OK) return paths;
  if (std::optional<std::vector<std::string>> names = ChooserFileNames(&dlg); names && !names->empty()) {
    return *names;
  }
  wxArrayString chosen;
  dlg.GetPaths(chosen);
  for (const wxString& p : chosen) paths.push_back(PathFromWx(p));
  return paths;
}

std::optional<std::string> WxPlatform::ShowSaveFileDialog(const std::string& initialPath) {
  if (endRequested_) return std::nullopt;
  // The start name is normally a bare "NAME.EXT"; a folder in front of it
  // becomes the start folder.
  const PathParts parts = SplitPath(initialPath);
  wxFileDialog dlg(Owner(), kExportTitle, ToWx(parts.folder), ToWx(parts.name), kAllFilesFilter,
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  OwnerScope scope(*this, &dlg);
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  if (std::optional<std::vector<std::string>> names = ChooserFileNames(&dlg);
      names && names->size() == 1) {
    return names->front();
  }
  return PathFromWx(dlg.GetPath());
}

void WxPlatform::ShowVtocDump(const std::string& text, const DiskMapCells& map) {
  if (endRequested_) return;
  VtocDialog dlg(Owner(), text, map);
  OwnerScope scope(*this, &dlg);
  dlg.ShowModal();
}

std::optional<std::string> WxPlatform::ShowOpenImageDialog(const std::string& currentImage) {
  if (endRequested_) return std::nullopt;
  wxFileDialog dlg(Owner(), kOpenImageTitle, PathToWx(SplitPath(currentImage).folder), wxString(),
                   "Atari disk images (*.atr;*.xfd)|*.atr;*.ATR;*.xfd;*.XFD|All Files (*.*)|*",
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  OwnerScope scope(*this, &dlg);
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  if (std::optional<std::vector<std::string>> names = ChooserFileNames(&dlg);
      names && names->size() == 1) {
    return names->front();
  }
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
