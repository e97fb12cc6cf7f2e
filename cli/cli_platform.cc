/*
 * Answers questions from flags, prints boxes as stderr lines and hands out the host files of the
 * tool. OpenFile picks standard output, a stream drained into memory or a plain POSIX file. The
 * pointer progress_ ties files and display together: ActiveProgress sets it while a display lives,
 * ProgressFile adds each moved byte count to it, and the message methods clear the drawn line
 * through it before they print. Streams and their failures are kept by path, so a second open
 * neither reads nor waits again.
 */
#include "cli/cli_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/memory_file.h"
#include "platform/posix_io.h"

namespace veltor {

namespace {

// In seconds, so the line is redrawn at most ten times a second however small the blocks are.
constexpr double kRedrawInterval = 0.1;

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Standard output as a file that is only ever appended to.
class StdoutFile : public RawFile {
 public:
  int64_t Size() override { return -1; }
  int64_t ReadAt(int64_t, void*, size_t) override { return -1; }
  // The offset is ignored and bytes go out in call order, so callers must write front to back.
  // Buffered stdout text is flushed first, or this direct write would overtake it.
  int64_t WriteAt(int64_t, const void* buffer, size_t n) override {
    std::fflush(stdout);
    if (!WriteAllToFd(STDOUT_FILENO, buffer, n)) return -1;
    return static_cast<int64_t>(n);
  }
};

// Enough of a stream to fill any volume, even as text whose CR LF pairs
// shrink to one byte each: the import truncates at the disk's end anyway.
constexpr size_t kStreamLimit = 2 * 65535 * 256 + 1;

// A stream read from `fd` to its end (or kStreamLimit); nullopt on a read
// error.
std::optional<std::vector<uint8_t>> DrainStream(int fd) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> block(64 * 1024);
  while (bytes.size() < kStreamLimit) {
    // Asks for no more than the room left, so the result never exceeds 2 * 65535 * 256 + 1 =
    // 33553921 bytes. A longer stream is cut there and still counts as read.
    const ssize_t r = RetryOnEintr(
        [&] { return ::read(fd, block.data(), std::min(block.size(), kStreamLimit - bytes.size())); });
    if (r < 0) return std::nullopt;
    if (r == 0) break;
    bytes.insert(bytes.end(), block.begin(), block.begin() + r);
  }
  return bytes;
}

// Below 1 MB the count is cut to whole KB, so 1023 gives "0 KB" and 4096 gives "4 KB"; 2097152
// gives "2.0 MB".
std::string HumanBytes(int64_t n) {
  char text[32];
  if (n < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(n / 1024));
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(n) / (1024.0 * 1024.0));
  }
  return text;
}

}  // namespace

// A host file that reports the bytes it moves to the progress display, as
// long as one is shown.
class CliPlatform::ProgressFile : public RawFile {
 public:
  ProgressFile(std::unique_ptr<RawFile> inner, CliPlatform& platform)
      : inner_(std::move(inner)), platform_(platform) {}
  int64_t Size() override { return inner_->Size(); }
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    return Count(inner_->ReadAt(offset, buffer, n));
  }
  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override {
    return Count(inner_->WriteAt(offset, buffer, n));
  }
  bool Sync() override { return inner_->Sync(); }

 private:
  // Passes the result through unchanged; errors and zero add nothing. The pointer is tested on
  // each call because the display may end before the file does.
  int64_t Count(int64_t moved) {
    if (moved > 0 && platform_.progress_) platform_.progress_->AddBytes(moved);
    return moved;
  }
  std::unique_ptr<RawFile> inner_;
  CliPlatform& platform_;
};

// The progress display handed out; the platform forgets it when it closes.
class CliPlatform::ActiveProgress : public Progress {
 public:
  ActiveProgress(CliPlatform& platform, std::unique_ptr<TerminalProgress> progress)
      : platform_(platform), progress_(std::move(progress)) {
    platform_.progress_ = progress_.get();
  }
  // The body runs before progress_ is freed, so the platform never keeps a pointer to a dead
  // display.
  ~ActiveProgress() override { platform_.progress_ = nullptr; }
  void Update(int done, int total, const std::string& label) override {
    progress_->Update(done, total, label);
  }

 private:
  CliPlatform& platform_;
  std::unique_ptr<TerminalProgress> progress_;
};

// --- progress ---

TerminalProgress::TerminalProgress(std::FILE* out, std::string title, Clock clock, double delay)
    : out_(out), title_(std::move(title)), clock_(std::move(clock)), start_(clock_()),
      delay_(delay) {}

TerminalProgress::~TerminalProgress() { Clear(); }

// Writes nothing unless a line is drawn, so short work leaves no escape codes behind. lastDraw_
// stays, so the next draw still waits out the interval.
void TerminalProgress::Clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

// The new item is stored even when Draw skips it, so a later draw shows the latest state. Bytes
// count from zero again for each item.
void TerminalProgress::Update(int done, int total, const std::string& label) {
  done_ = done;
  total_ = total;
  label_ = label;
  bytes_ = 0;
  Draw();
}

void TerminalProgress::AddBytes(int64_t n) {
  bytes_ += n;
  Draw();
}

void TerminalProgress::Draw() {
  const double now = clock_();
  // lastDraw_ is -1 until the first draw, which therefore waits only for delay_.
  if (now - start_ < delay_ || (lastDraw_ >= 0 && now - lastDraw_ < kRedrawInterval)) return;
  lastDraw_ = now;
  // done_ counts finished items, so 0 of 3 shows as 1/3. The closing escape erases what a longer
  // earlier line left over.
  std::fprintf(out_, "\r%s %d/%d %s %s\033[K", title_.c_str(), done_ + 1, total_,
               label_.c_str(), HumanBytes(bytes_).c_str());
  std::fflush(out_);
  drawn_ = true;
}

std::unique_ptr<TerminalProgress> MakeProgress(std::FILE* out, bool isTerminal,
                                               const std::string& title) {
  if (!isTerminal) return nullptr;
  return std::make_unique<TerminalProgress>(out, title, SteadySeconds);
}

// --- platform ---

void PrintBox(std::FILE* out, const std::string& text, const std::string& caption) {
  // Trailing newlines go because the format adds its own; those inside the text stay.
  std::string shown = text;
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  std::fprintf(out, "veltor-cli: %s: %s\n", caption.c_str(), shown.c_str());
}

void CliPlatform::ExplainReadOnly(const std::string& reason) {
  if (progress_) progress_->Clear();
  std::fprintf(stderr, "veltor-cli: Read-only because %s.\n", reason.c_str());
}

Answer CliPlatform::ShowMessage(const std::string& text, const std::string& caption, Icon,
                                Buttons buttons) {
  if (progress_) progress_->Clear();
  PrintBox(stderr, text, caption);
  // Without --yes each question gets the answer that changes nothing; a plain notice is kOk either
  // way.
  switch (buttons) {
    case Buttons::kOk: return Answer::kOk;
    case Buttons::kOkCancel: return yes ? Answer::kOk : Answer::kCancel;
    case Buttons::kYesNo:
    case Buttons::kYesNoDefaultNo: return yes ? Answer::kYes : Answer::kNo;
    case Buttons::kYesNoCancel: return yes ? Answer::kYes : Answer::kCancel;
  }
  return Answer::kCancel;
}

Answer CliPlatform::ShowBox(MessageId id, const std::string& text) {
  // Looked up before the box is shown, so a preset answer prints nothing.
  if (auto preset = presetAnswers.find(id); preset != presetAnswers.end()) {
    return preset->second;
  }
  const Answer shown = Prompter::ShowBox(id, text);
  // The box has been printed by now; its answer is overridden whatever the value of `yes`.
  if (id == MessageId::kBadSectorCount) return Answer::kYes;
  return shown;
}

void CliPlatform::FatalError(const std::string& text, const std::string& caption) {
  if (progress_) progress_->Clear();
  std::fflush(stdout);
  PrintBox(stderr, text, caption);
  // _Exit runs no destructors and may drop buffered output, so the streams are flushed by hand.
  std::fflush(nullptr);
  std::_Exit(1);
}

void CliPlatform::Exit(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

// A regular file redirected to "-" is a stream too, but a terminal there is a device, since
// devices are tested first.
HostInput HostInputKind(const std::string& path) {
  struct stat st;
  if ((path == kStdinPath ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st)) != 0) {
    // A closed standard input is still no file named "-": its read fails.
    return path == kStdinPath ? HostInput::kStream : HostInput::kMissing;
  }
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return HostInput::kDevice;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || path == kStdinPath) {
    return HostInput::kStream;
  }
  return HostInput::kFile;
}

std::unique_ptr<RawFile> CliPlatform::OpenFile(const std::string& path, OpenMode mode,
                                               OpenError* error) {
  std::unique_ptr<RawFile> file;
  // Only a path opened for reading is inspected; other modes go to the POSIX platform, except "-"
  // for writing.
  const HostInput input =
      mode == OpenMode::kReadOnly || mode == OpenMode::kReadRegular ? HostInputKind(path)
                                                                     : HostInput::kFile;
  if (path == kStdoutPath && mode == OpenMode::kWriteTruncate) {
    if (error) *error = OpenError::kNone;
    file = std::make_unique<StdoutFile>();
  } else if (input == HostInput::kDevice) {
    // A device never ends (/dev/zero) or is no file at all.
    if (error) *error = OpenError::kOther;
    return nullptr;
  } else if (input == HostInput::kStream) {
    // Tested before opening, since opening a FIFO again could wait for a writer.
    if (const auto failed = failedStreams_.find(path); failed != failedStreams_.end()) {
      if (error) *error = failed->second;
      return nullptr;
    }
    auto stream = streams_.find(path);
    if (stream == streams_.end()) {
      const int fd = path == kStdinPath ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st;
      // Checked again on what was opened: the name may have changed since.
      const bool isStream = fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISCHR(st.st_mode) &&
                            !S_ISBLK(st.st_mode) && !S_ISDIR(st.st_mode);
      std::optional<std::vector<uint8_t>> bytes;
      if (isStream) bytes = DrainStream(fd);
      if (fd >= 0 && fd != STDIN_FILENO) ::close(fd);
      if (!bytes) {
        // errno is still that of open: with a negative fd neither fstat nor close has run.
        const OpenError why =
            fd < 0 && errno == ENOENT ? OpenError::kNotFound : OpenError::kOther;
        failedStreams_.emplace(path, why);
        if (error) *error = why;
        return nullptr;
      }
      stream = streams_.emplace(path, std::move(*bytes)).first;
    }
    if (error) *error = OpenError::kNone;
    file = std::make_unique<MemoryFile>(stream->second);
  } else {
    file = PosixPlatform::OpenFile(path, mode, error);
  }
  // Only files opened while a display is shown are counted.
  if (file && progress_) file = std::make_unique<ProgressFile>(std::move(file), *this);
  return file;
}

std::unique_ptr<Progress> CliPlatform::BeginProgress(const std::string& title) {
  std::unique_ptr<TerminalProgress> progress =
      MakeProgress(stderr, ::isatty(STDERR_FILENO) != 0, title);
  if (!progress) return nullptr;
  return std::make_unique<ActiveProgress>(*this, std::move(progress));
}

DialogResult CliPlatform::ShowAtariNameDialog(AtariNameDialogData& data) {
  data.nameText = nextName;
  data.extText = nextExt;
  return DialogResult::kCancel;
}

// Accepts at once with nextName and nextExt, which the command must have set beforehand.
DialogResult CliPlatform::ShowMakeDirDialog(MakeDirDialogData& data) {
  data.nameText = nextName;
  data.extText = nextExt;
  return DialogResult::kOk;
}

DialogResult CliPlatform::ShowAboutSettingsDialog(AboutSettingsData&) {
  return DialogResult::kCancel;
}

}  // namespace veltor
