// The seam between VELTOR and its host. Everything the disk, DOS and window
// logic needs of the outside world goes through `Platform`: the `Prompter`
// (boxes, dialogs, progress) and the `HostEnv` (platform/host_env.h: files,
// folders, settings, programs). Production code uses the POSIX/wx
// implementations, tests use the doubles in tests/support/scripted_platform.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_env.h"

namespace veltor {

enum class MessageId : int;  // platform/messages.h

enum class Icon { kNone, kError, kWarning, kQuestion, kInformation };
// kYesNoDefaultNo: Yes/No with No as the default button, for a question
// whose Yes risks data.
enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel, kYesNoDefaultNo };
// The button a box was closed with. `kClosed` stands for a box dismissed
// without any of its buttons; callers treat it like Cancel/No.
enum class Answer { kOk, kCancel, kYes, kNo, kClosed };

const char* IconName(Icon icon);
const char* ButtonsName(Buttons buttons);

// Fields of the Atari-name dialog (rename, import clash).
struct AtariNameDialogData {
  std::string titleText;    // window caption
  std::string currentName;  // 11-character Atari name shown read-only
  bool showSameNameNote = false;  // "(The same name is allowed for now.)"
  std::string nameText;     // in: initial name; out: at most 8 characters
  std::string extText;      // in: initial extension; out: at most 3 characters
  bool skipPressed = false;
};

enum class DialogResult { kOk, kCancel, kSkip };

// Fields of the make-directory dialog.
struct MakeDirDialogData {
  std::string nameText;
  std::string extText;
  std::string pathLabel;
};

// Fields of the About & Settings dialog. The dialog asks config/settings.h
// for the state of its association controls and for the button actions.
struct AboutSettingsData {
  std::string pathText;               // the program path shown beside the association
  bool solidDeleteCheck = false;      // the solid-delete check box: in, and out on kOk
  bool associationSupported = false;  // the association buttons may work at all
};

// A progress display for a long batch; closed when destroyed.
class Progress {
 public:
  virtual ~Progress() = default;
  // `done` of `total` items finished; `label` names the current one.
  virtual void Update(int done, int total, const std::string& label) = 0;
};

// The disk map shown beside the VTOC dump: one cell per sector, sector 1
// first.
struct DiskMapCells {
  std::vector<uint32_t> colours;                    // 0xRRGGBB of each cell
  std::function<std::string(int sector)> describe;  // what the pointer over a cell names
  std::function<void(int sector)> pick;             // a click on a cell
};

// The title of the file chooser for another image.
inline constexpr char kOpenImageTitle[] = "Open Atari disk image";

// What ends an open of another image in a running window, where start-up
// would have ended the program (see OtherImageOpen).
struct OpenAbandoned {};

// The user's side of the seam: modal boxes and dialogs and the progress
// display. Every method blocks until the user has answered (none in the
// command-line tool, which answers from its flags).
class Prompter {
 public:
  virtual ~Prompter() = default;

  // A modal message box; returns the button pressed.
  virtual Answer ShowMessage(const std::string& text, const std::string& caption,
                             Icon icon, Buttons buttons) = 0;
  // A box of the message table (platform/messages.h) with its fields filled
  // in: `text`. Shows it through ShowMessage with the table's caption, icon
  // and buttons; hosts that answer by themselves key their answers on `id`.
  virtual Answer ShowBox(MessageId id, const std::string& text);
  // Shows `text` as an error box and ends the process with status 1 at once,
  // without any shutdown steps. The test double throws instead.
  [[noreturn]] virtual void FatalError(const std::string& text,
                                       const std::string& caption) = 0;

  // Name dialogs, shown modally. The result says how the dialog ended; the
  // data holds the fields as the user left them.
  virtual DialogResult ShowAtariNameDialog(AtariNameDialogData& data) = 0;
  virtual DialogResult ShowMakeDirDialog(MakeDirDialogData& data) = 0;
  // About & Settings: `solidDeleteCheck` goes in and, on kOk, comes back.
  virtual DialogResult ShowAboutSettingsDialog(AboutSettingsData& data) = 0;

  // File dialogs. Empty result / nullopt: the user cancelled.
  virtual std::vector<std::string> ShowOpenFilesDialog(const std::string& title) = 0;
  virtual std::optional<std::string> ShowSaveFileDialog(const std::string& initialPath) = 0;

  // Why the image is read-only, told right after "Atari disk file is READ
  // ONLY." (a phrase for "read-only because ..."). The window shows the
  // reason in its caption instead, so by default nothing happens.
  virtual void ExplainReadOnly(const std::string& /*reason*/) {}

  // The time spent so far with a box or dialog of ours open, waiting for
  // the user: a batch's progress counts its work, not that waiting.
  virtual std::chrono::steady_clock::duration TimeAtBoxes() { return {}; }

  // A progress display for a batch that has run for a while; null when the
  // host shows none. It never asks anything and never takes the input
  // focus from the boxes and dialogs of the batch; destroying it closes it.
  virtual std::unique_ptr<Progress> BeginProgress(const std::string& /*title*/) {
    return nullptr;
  }

  // The VTOC dump's text and the disk map. By default the dump's box alone.
  virtual void ShowVtocDump(const std::string& text, const DiskMapCells& map);
  // The file chooser for another image to open, in the folder of
  // `currentImage`; nullopt: cancelled. By default the open-files dialog,
  // of which exactly one file counts.
  virtual std::optional<std::string> ShowOpenImageDialog(const std::string& currentImage);

  // An open of another image is under way (OtherImageOpen): its fatal
  // errors show their box and throw OpenAbandoned instead of ending the run.
  bool OpeningOtherImage() const { return otherImageOpens_ > 0; }

 private:
  friend class OtherImageOpen;
  int otherImageOpens_ = 0;
};

// While one lives, what would end the program during an open (a fatal
// error, a declined mount question) ends only that open: the box is shown,
// then OpenAbandoned is thrown for the one who opens to catch.
class OtherImageOpen {
 public:
  explicit OtherImageOpen(Prompter& ui) : ui_(ui) { ++ui_.otherImageOpens_; }
  ~OtherImageOpen() { --ui_.otherImageOpens_; }
  OtherImageOpen(const OtherImageOpen&) = delete;
  OtherImageOpen& operator=(const OtherImageOpen&) = delete;

 private:
  Prompter& ui_;
};

// Both sides of the seam, as the disk, DOS and window logic get them. The
// environment is a virtual base so that one POSIX environment serves the
// window, the command-line tool and the tests.
class Platform : public Prompter, public virtual HostEnv {};

// Ends the program with `status` without a message, or only the open of
// another image while one is under way.
[[noreturn]] void EndRunOrOpen(Platform& ui, int status);

}  // namespace veltor
