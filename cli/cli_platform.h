// The platform of the command-line tool: boxes become lines on stderr and
// questions are answered by flags, never by a prompt.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/posix_platform.h"

namespace veltor {

// The host path that stands for standard output when a file is written, and
// for standard input when one is read.
inline constexpr const char* kStdoutPath = "-";
inline constexpr const char* kStdinPath = kStdoutPath;

// What reading a host path meets (links followed; "-" is standard input).
enum class HostInput { kMissing, kFile, kStream, kDevice };
HostInput HostInputKind(const std::string& path);

// Progress of long work on a terminal: drawn on one line, only once the work
// has run for `delay` seconds, and cleared again when destroyed.
class TerminalProgress : public Progress {
 public:
  using Clock = std::function<double()>;  // seconds, steady
  TerminalProgress(std::FILE* out, std::string title, Clock clock, double delay = 1.0);
  ~TerminalProgress() override;
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  void Update(int done, int total, const std::string& label) override;
  // Host bytes moved for the current item.
  void AddBytes(int64_t n);
  // Removes the line, for a message in between; the next update draws again.
  void Clear();

 private:
  void Draw();

  std::FILE* out_;
  std::string title_;
  Clock clock_;
  double start_, delay_, lastDraw_ = -1;
  int done_ = 0, total_ = 0;
  std::string label_;
  int64_t bytes_ = 0;
  bool drawn_ = false;
};

// A progress display on `out` when it is a terminal, otherwise none.
std::unique_ptr<TerminalProgress> MakeProgress(std::FILE* out, bool isTerminal,
                                               const std::string& title);

class CliPlatform : public PosixPlatform {
 public:
  CliPlatform(int argc, const char* const* argv) : PosixPlatform(argc, argv) {}

  // --yes: every question is answered Yes/OK; otherwise with the answer that
  // changes nothing.
  bool yes = false;
  // Questions that a command answers itself, without printing them: the
  // user gave the answer as a flag (put --replace).
  std::map<MessageId, Answer> presetAnswers;

  // "veltor-cli: Caption: text" on stderr; the question is answered by `yes`.
  Answer ShowMessage(const std::string& text, const std::string& caption, Icon icon,
                     Buttons buttons) override;
  // A preset answer, else the box as ShowMessage shows it; the mount's
  // bad-count question always opens read-only, so a listing still works.
  Answer ShowBox(MessageId id, const std::string& text) override;
  [[noreturn]] void FatalError(const std::string& text, const std::string& caption) override;
  [[noreturn]] void Exit(int status) override;
  // kStdoutPath opened for writing is standard output. Opened for reading,
  // kStdinPath (standard input), pipes and FIFOs are read to their end once
  // and served from memory, so every later open sees the same bytes (or the
  // same failure, without waiting for a writer again); device
  // files are refused (kOther). While a progress display is shown, host
  // files report the bytes they move to it.
  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error) override;
  DialogResult ShowAtariNameDialog(AtariNameDialogData& data) override;
  DialogResult ShowMakeDirDialog(MakeDirDialogData& data) override;
  DialogResult ShowAboutSettingsDialog(AboutSettingsData& data) override;
  std::vector<std::string> ShowOpenFilesDialog(const std::string&) override { return {}; }
  std::optional<std::string> ShowSaveFileDialog(const std::string&) override {
    return std::nullopt;
  }
  // One stderr line after the read-only error: "veltor-cli: Read-only
  // because ...".
  void ExplainReadOnly(const std::string& reason) override;
  // A terminal progress line on stderr, or null in a pipe.
  std::unique_ptr<Progress> BeginProgress(const std::string& title) override;

  // Answers of the name dialogs for the commands that need one (mkdir).
  std::string nextName, nextExt;

 private:
  class ProgressFile;
  class ActiveProgress;
  TerminalProgress* progress_ = nullptr;  // the display shown now, if any
  std::map<std::string, std::vector<uint8_t>> streams_;  // what each stream held
  std::map<std::string, OpenError> failedStreams_;       // and why one couldn't be read
};

// Writes a box the way the tool shows it: "veltor-cli: Caption: text".
void PrintBox(std::FILE* out, const std::string& text, const std::string& caption);

}  // namespace veltor
