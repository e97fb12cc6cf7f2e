// The main dialog's logic on a real image in a test folder, with the
// scripted platform and the fake window: the usual start of a ui test.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "fs/dos2/entry.h"
#include "fs/dos2/bitmap.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/mounted_disk.h"
#include "ui/disk_image_presenter.h"

namespace veltor::test {

// The shipped rules, with an action for text files and none for the rest.
inline constexpr char kTestConfig[] =
    "RUN:COM,EXE,XEX\n"
    "OBJ:OBJ,BIN\n"
    "SYS:SYS,DOS,\n"
    "TXT:TXT,DOC|$.txt\n"
    "SRC:ASM|$|$viewer\n"
    "PIC:PIC|\n";

// Image bytes of `geometry` with whatever `fill` lays on it.
inline std::vector<uint8_t> ImageWith(const std::function<void(MountedDisk&)>& fill,
                                      const FixtureShape& geometry = StandardFixtures()[0]) {
  MountedDisk d;
  d.Open(geometry);
  fill(d);
  return d.Bytes();
}

// The scripted platform with a progress display that records what it shows,
// and deletions that can be made to fail.
class ProgressPlatform : public ScriptedPlatform {
 public:
  struct Shown {
    std::string title;
    std::vector<std::string> updates;  // "done/total label"
    bool closed = false;
  };
  std::unique_ptr<Progress> BeginProgress(const std::string& title) override {
    if (!showProgress) return nullptr;
    progress.push_back({title, {}, false});
    return std::make_unique<Display>(*this, progress.size() - 1);
  }
  bool showProgress = false;
  std::vector<Shown> progress;

  // Every box keeps the user `boxTime`: `clockNow` (a SteppingClock's time)
  // moves on by it, and it counts as time at boxes.
  std::chrono::milliseconds boxTime{0};
  std::shared_ptr<std::chrono::steady_clock::time_point> clockNow;
  std::chrono::steady_clock::duration waited{};
  // Runs once, while the next box or make-directory dialog is open: another
  // program at work meanwhile.
  std::function<void()> atNextBox;
  Answer ShowMessage(const std::string& text, const std::string& caption, Icon icon,
                     Buttons buttons) override {
    if (clockNow) *clockNow += boxTime;
    waited += boxTime;
    if (atNextBox) std::exchange(atNextBox, nullptr)();
    return ScriptedPlatform::ShowMessage(text, caption, icon, buttons);
  }
  DialogResult ShowMakeDirDialog(MakeDirDialogData& data) override {
    if (atNextBox) std::exchange(atNextBox, nullptr)();
    return ScriptedPlatform::ShowMakeDirDialog(data);
  }
  std::chrono::steady_clock::duration TimeAtBoxes() override { return waited; }

  // Deletions fail while set (like a file an outside program holds open).
  bool failRemove = false;
  bool RemoveFile(const std::string& path) override {
    return !failRemove && ScriptedPlatform::RemoveFile(path);
  }

 private:
  class Display : public Progress {
   public:
    Display(ProgressPlatform& owner, size_t index) : owner_(owner), index_(index) {}
    ~Display() override { owner_.progress[index_].closed = true; }
    void Update(int done, int total, const std::string& label) override {
      owner_.progress[index_].updates.push_back(std::to_string(done) + "/" +
                                                std::to_string(total) + " " + label);
    }

   private:
    ProgressPlatform& owner_;
    size_t index_;
  };
};

// A clock that moves on by `step` at every reading.
struct SteppingClock {
  std::chrono::milliseconds step;
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>();
  std::chrono::steady_clock::time_point operator()() const { return *now += step; }
};

struct MainDialog {
  TempDir dir;
  ProgressPlatform ui;
  FakeMainView view;
  DiskImagePresenter dlg{ui, view};
  std::string programDir;  // ends with '/'
  std::string imagePath;

  MainDialog() {
    programDir = dir.File("prog") + "/";
    ::mkdir(programDir.c_str(), 0700);
    ui.tempDirectory = dir.File("tmp");
    ::mkdir(ui.tempDirectory.c_str(), 0700);
  }

  void WriteConfig(const std::string& text) {
    WriteHostFile(programDir + "veltor.cfg", std::vector<uint8_t>(text.begin(), text.end()));
  }
  void WriteImage(const std::vector<uint8_t>& bytes, const std::string& name = "disk.atr") {
    imagePath = dir.File(name);
    WriteHostFile(imagePath, bytes);
  }
  // The command line a shell would give for `imagePath`, then start-up.
  void Start() {
    ui.commandLine = programDir + "veltor " + imagePath;
    dlg.Start();
  }
  // Config, image and start-up in one.
  void Open(const std::vector<uint8_t>& bytes, const std::string& config = kTestConfig) {
    WriteConfig(config);
    WriteImage(bytes);
    Start();
  }
  std::string HostFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string p = dir.File(name);
    WriteHostFile(p, bytes);
    return p;
  }
  std::vector<uint8_t> Bytes() const { return ReadHostFile(imagePath); }
};

}  // namespace veltor::test

namespace veltor::test {

// An empty subdirectory in `slot` whose eight sectors start at `start`.
inline void PutSubdir(MountedDisk& d, int slot, const std::string& atariName, int start) {
  const std::vector<uint8_t> zero(static_cast<size_t>(d.vs().sectorSize), 0);
  for (int s = start; s < start + kDirSectorCount; ++s) {
    WriteSector(d.vs(), zero.data(), s, 0, false);
    MarkSector(d.vs(), s, false);
  }
  d.PutEntry(slot, kFlagSubdir, kDirSectorCount, static_cast<uint16_t>(start), atariName);
  SaveVolumeOrEnd(d.vs());
}

// Runs `fill` with the directory at `start` current, then returns to the root.
inline void InsideDir(MountedDisk& d, int start, const std::function<void()>& fill) {
  d.vs().currentDir = static_cast<uint16_t>(start);
  d.Remount();
  fill();
  d.vs().currentDir = kRootDirSector;
  d.Remount();
}

inline constexpr int kSharedDirectoryDepth = 6;

// Two entries in each directory name the same directory run, that many
// levels deep: 2^kSharedDirectoryDepth folders if every entry were followed.
inline std::vector<uint8_t> SharedDirectories() {
  return ImageWith([](MountedDisk& d) {
    for (int level = 0; level < kSharedDirectoryDepth; ++level) {
      const int start = 100 + kDirSectorCount * level;
      const auto both = [&] {
        PutSubdir(d, 0, "D1         ", start);
        d.PutEntry(1, kFlagSubdir, kDirSectorCount, static_cast<uint16_t>(start), "D2         ");
        SaveVolumeOrEnd(d.vs());
      };
      if (level == 0) {
        both();
      } else {
        InsideDir(d, start - kDirSectorCount, both);
      }
    }
    InsideDir(d, 100 + kDirSectorCount * (kSharedDirectoryDepth - 1),
              [&] { d.PutFile(0, "F       DAT", {200}, 50, 'f'); });
  });
}

}  // namespace veltor::test
