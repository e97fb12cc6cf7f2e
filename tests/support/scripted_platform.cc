/*
 * Replaces the user with queued answers, while files and temporary folders still go through
 * PosixPlatform. Each box or dialog is first added to its record and then takes the front of its
 * answer queue, so a test fills the queues before it runs the code and reads the records
 * afterwards. An empty queue throws unless `lenient` is set. ShowBox leaves its id in `nextId_`
 * for ShowMessage to pick up, which keeps `boxIds` growing together with `boxes`.
 */
#include "tests/support/scripted_platform.h"

#include <ostream>

namespace veltor {

std::ostream& operator<<(std::ostream& os, Result result) {
  switch (result) {
    case Result::kDone: return os << "kDone";
    case Result::kSkipped: return os << "kSkipped";
    case Result::kTruncated: return os << "kTruncated";
    case Result::kStopped: return os << "kStopped";
    case Result::kDeclined: return os << "kDeclined";
    case Result::kReadOnly: return os << "kReadOnly";
    case Result::kDamaged: return os << "kDamaged";
    case Result::kHostError: return os << "kHostError";
    case Result::kFailed: return os << "kFailed";
  }
  // Reached only by a value outside the enumerators, so 42 prints as "Result(42)".
  return os << "Result(" << static_cast<int>(result) << ")";
}

}  // namespace veltor

namespace veltor::test {

namespace {

// Goes by position, not by default: kYesNoDefaultNo still gives kYes.
Answer FirstButton(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk:
    case Buttons::kOkCancel: return Answer::kOk;
    case Buttons::kYesNo:
    case Buttons::kYesNoCancel:
    case Buttons::kYesNoDefaultNo: return Answer::kYes;
  }
  return Answer::kOk;
}

// The empty check must come first, since front() on an empty deque is undefined. Scripted answers
// win even when `lenient` is set; the fallback serves only an empty queue.
template <typename T>
T Pop(std::deque<T>& queue, const char* what, bool lenient, T fallback) {
  if (queue.empty()) {
    if (lenient) return fallback;
    throw UnexpectedBox(std::string("unscripted ") + what);
  }
  T value = std::move(queue.front());
  queue.pop_front();
  return value;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Box& box) {
  return os << "{\"" << box.text << "\", \"" << box.caption << "\", " << IconName(box.icon) << ", "
            << ButtonsName(box.buttons) << "}";
}

ScriptedPlatform::ScriptedPlatform() : PosixPlatform(0, nullptr) {}

Answer ScriptedPlatform::ShowMessage(const std::string& text, const std::string& caption,
                                     Icon icon, Buttons buttons) {
  // Recorded before the answer is looked up, so a box that throws as unscripted is still in
  // `boxes`.
  boxes.push_back({text, caption, icon, buttons});
  boxIds.push_back(nextId_);
  // Cleared at once, or a later box shown by text alone would inherit this id.
  nextId_.reset();
  if (answers.empty()) {
    if (lenient) return FirstButton(buttons);
    throw UnexpectedBox("unscripted box: \"" + text + "\" [" + caption + "]");
  }
  const Answer a = answers.front();
  answers.pop_front();
  return a;
}

Answer ScriptedPlatform::ShowBox(MessageId id, const std::string& text) {
  nextId_ = id;
  return Prompter::ShowBox(id, text);
}

void ScriptedPlatform::FatalError(const std::string& text, const std::string& caption) {
  boxes.push_back({text, caption, Icon::kError, Buttons::kOk});
  // A fatal error has no id; the empty entry keeps the two lists in step.
  boxIds.push_back(std::nullopt);
  throw FatalErrorException(text, caption);
}

void ScriptedPlatform::Exit(int status) { throw ExitException(status); }

DialogResult ScriptedPlatform::ShowAtariNameDialog(AtariNameDialogData& data) {
  // Copied before the answer is written in, so the record holds what the caller offered.
  nameDialogs.push_back(data);
  const NameDialogAnswer a =
      Pop(nameAnswers, "name dialog", lenient, NameDialogAnswer{DialogResult::kCancel, "", ""});
  data.nameText = a.nameText;
  data.extText = a.extText;
  data.skipPressed = a.result == DialogResult::kSkip;
  return a.result;
}

DialogResult ScriptedPlatform::ShowMakeDirDialog(MakeDirDialogData& data) {
  makeDirDialogs.push_back(data);
  const NameDialogAnswer a = Pop(makeDirAnswers, "make-directory dialog", lenient,
                                 NameDialogAnswer{DialogResult::kCancel, "", ""});
  data.nameText = a.nameText;
  data.extText = a.extText;
  return a.result;
}

DialogResult ScriptedPlatform::ShowAboutSettingsDialog(AboutSettingsData& data) {
  aboutDialogs.push_back(data);
  const DialogResult r = Pop(aboutResults, "About & Settings dialog", lenient, DialogResult::kCancel);
  // A kOk with no queued fields accepts the caller's data unchanged. Any other result leaves the
  // queued fields for a later kOk.
  if (r == DialogResult::kOk && !aboutAnswers.empty()) {
    data = aboutAnswers.front();
    aboutAnswers.pop_front();
  }
  return r;
}

std::vector<std::string> ScriptedPlatform::ShowOpenFilesDialog(const std::string& title) {
  openDialogs.push_back(title);
  return Pop(openAnswers, "open dialog", lenient, std::vector<std::string>{});
}

std::optional<std::string> ScriptedPlatform::ShowSaveFileDialog(const std::string& initialPath) {
  saveDialogs.push_back(initialPath);
  // A queued empty optional is a scripted answer without a path, unlike an empty queue, which
  // throws when not lenient.
  return Pop(saveAnswers, "save dialog", lenient, std::optional<std::string>{});
}

std::unique_ptr<RawFile> ScriptedPlatform::OpenFile(const std::string& path, OpenMode mode,
                                                    OpenError* error) {
  std::unique_ptr<RawFile> file = PosixPlatform::OpenFile(path, mode, error);
  // A failed open stays null and never reaches the wrapper.
  if (file && wrapFile) file = wrapFile(std::move(file), path, mode);
  return file;
}

std::unique_ptr<RawFile> ScriptedPlatform::CreateUniqueFile(const std::string& folder,
                                                            const std::string& prefix,
                                                            const std::string& suffix, int mode,
                                                            std::string* path) {
  std::unique_ptr<RawFile> file = PosixPlatform::CreateUniqueFile(folder, prefix, suffix, mode, path);
  // The wrapper gets the path chosen for the new file, so `path` must not be null here.
  if (file && wrapFile) file = wrapFile(std::move(file), *path, OpenMode::kCreateNew);
  return file;
}

std::string ScriptedPlatform::CreateTempFolder(const std::string& prefix) {
  // The empty string means failure, and nothing is recorded for it.
  if (failTempFolder) return std::string();
  std::string folder = PosixPlatform::CreateTempFolder(prefix);
  if (!folder.empty()) tempFolders.push_back(folder);
  return folder;
}

bool ScriptedPlatform::ShellOpen(const std::string& program, const std::string& path) {
  // Recorded even when the call is set to fail.
  shellCalls.push_back({program, path});
  return shellOpenSucceeds;
}

}  // namespace veltor::test
