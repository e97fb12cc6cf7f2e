// Two runs on one image: the first holds the advisory lock of a read-write
// open, so the second opens read-only and changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/cli_internal.h"
#include "fs/dos2/export.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "tests/support/child_process.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

TEST(ConcurrentAccess, SecondRunOpensReadOnlyWhileTheFirstHoldsTheImage) {
  MountedImage first;
  first.Open(StandardFixtures()[0]);
  ASSERT_FALSE(first.vs.readOnly);
  const std::vector<uint8_t> before = first.Bytes();

  // A second run in another process.
  const std::string cli = BinDir() + "/veltor-cli";
  const ChildResult protect = RunChild({cli, first.path, "protect", "on"}, first.dir.path());
  EXPECT_EQ(protect.exitStatus, 1) << protect.err;
  EXPECT_NE(protect.err.find("read-only"), std::string::npos) << protect.err;
  const ChildResult dump = RunChild({cli, first.path, "vtoc"}, first.dir.path());
  EXPECT_EQ(dump.exitStatus, 0) << dump.err;
  EXPECT_NE(dump.out.find("Sector size: 128"), std::string::npos) << dump.out;

  // A second run in this process: its own open file, so the lock holds too.
  MountedImage second;
  second.OpenPath(first.path);
  EXPECT_TRUE(second.vs.readOnly);
  second.ui.Then(Answer::kOk);
  EXPECT_EQ(SaveVolumeOrEnd(second.vs), Result::kReadOnly);
  EXPECT_EQ(second.ui.boxes.back().text, "Atari disk file is READ ONLY.");
  EXPECT_EQ(first.Bytes(), before);

  // Once the first run has closed the image, a new run writes again.
  CloseImage(first.vs);
  CloseImage(second.vs);
  MountedImage third;
  third.OpenPath(first.path);
  EXPECT_FALSE(third.vs.readOnly);
  const ChildResult later = RunChild({cli, "--yes", first.path, "protect", "on"}, first.dir.path());
  EXPECT_EQ(later.exitStatus, 1) << "the third run holds the lock now: " << later.err;
  CloseImage(third.vs);
  const ChildResult last = RunChild({cli, "--yes", first.path, "protect", "on"}, first.dir.path());
  EXPECT_EQ(last.exitStatus, 0) << last.err;
  EXPECT_EQ(ReadHostFile(first.path)[kAtrFlagsOffset] & 1, 1);
}

// Whether some process holds an flock on the file with this inode.
bool Flocked(ino_t inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream in(line);
    std::string n, kind, mode, access, pid, where;
    in >> n >> kind >> mode >> access >> pid >> where;
    if (kind == "FLOCK" && where.size() > 1 &&
        where.substr(where.rfind(':') + 1) == std::to_string(inode)) {
      return true;
    }
  }
  return false;
}

// The command-line tool's platform with one host file whose reads wait at
// a gate: the put reading it holds the image's lock meanwhile.
class GatedHostPlatform : public CliPlatform {
 public:
  explicit GatedHostPlatform(std::string gated)
      : CliPlatform(0, nullptr), gated_(std::move(gated)) {}
  std::future<void> Reading() { return reading_.get_future(); }
  void OpenGate() { gate_.set_value(); }
  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error) override {
    std::unique_ptr<RawFile> file = CliPlatform::OpenFile(path, mode, error);
    if (!file || path != gated_) return file;
    return std::make_unique<GatedFile>(std::move(file), *this);
  }

 private:
  struct GatedFile : RawFile {
    GatedFile(std::unique_ptr<RawFile> f, GatedHostPlatform& p) : inner(std::move(f)), owner(p) {}
    int64_t Size() override { return inner->Size(); }
    int64_t ReadAt(int64_t o, void* b, size_t n) override {
      std::call_once(owner.once_, [&] { owner.reading_.set_value(); });
      owner.opened_.wait();
      return inner->ReadAt(o, b, n);
    }
    int64_t WriteAt(int64_t o, const void* b, size_t n) override { return inner->WriteAt(o, b, n); }
    std::unique_ptr<RawFile> inner;
    GatedHostPlatform& owner;
  };
  std::string gated_;
  std::once_flag once_;
  std::promise<void> reading_, gate_;
  std::shared_future<void> opened_ = gate_.get_future().share();
};

TEST(ConcurrentAccess, TwoPutsOnOneImage) {
  MountedDisk m;
  m.Open(StandardFixtures()[0]);
  CloseImage(m.vs());
  const std::vector<uint8_t> before = m.Bytes();
  const std::string cli = BinDir() + "/veltor-cli";
  // The first run's host file waits at its first read: the run has opened
  // the image and taken the lock, and stays there for as long as the test
  // needs.
  const std::vector<uint8_t> sent = Ramp(700, 4);
  const std::string firstHost = m.HostFile("FIRST.DAT", sent);
  GatedHostPlatform ui(firstHost);
  std::future<void> reading = ui.Reading();
  cli::Options options;
  options.command = "put";
  options.image = m.path;
  options.operands = {firstHost};
  struct stat st;
  ASSERT_EQ(::stat(m.path.c_str(), &st), 0);
  int firstStatus = -1;
  std::thread first([&] {
    cli::Session session{ui, options, {}};
    firstStatus = cli::CmdPut(session);
    CloseImage(session);
  });
  const bool waiting = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const bool locked = Flocked(st.st_ino);
  if (!waiting || !locked) {
    ui.OpenGate();
    first.join();
  }
  ASSERT_TRUE(waiting) << "the first run never read its host file";
  ASSERT_TRUE(locked) << "the first run never took the lock";

  const std::string other = m.HostFile("OTHER.DAT", Ramp(500));
  const ChildResult second = RunChild({cli, m.path, "put", other}, m.dir.path());
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_NE(second.err.find("Atari disk file is READ ONLY."), std::string::npos) << second.err;
  EXPECT_EQ(m.Bytes(), before) << "the second run changed nothing";

  // Let the first run go on: it reads its host file to the end.
  testing::internal::CaptureStdout();
  ui.OpenGate();
  first.join();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            firstHost + " -> FIRST.DAT (6 sectors)\n");
  EXPECT_EQ(firstStatus, 0);

  MountedDisk after;
  after.OpenPath(m.path);
  ListDirectory(after.disk);
  std::vector<std::string> names;
  for (const ListedEntry& row : after.disk.listing.entries) {
    names.push_back(AtariNameToDisplay(row.name, row.ext));
  }
  EXPECT_EQ(names, std::vector<std::string>{"FIRST.DAT"});
  EXPECT_EQ(ReadEntryBytes(after.disk, after.disk.listing.entries[0].slot), sent);
}

}  // namespace
}  // namespace veltor::test
