// The contracts of host_env.h, held by every environment: the POSIX one in a
// test folder and the in-memory one run the same cases, so a test that uses
// the in-memory environment learns what the real host would do.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_env_wrapper.h"
#include "platform/memory_env.h"
#include "platform/posix_platform.h"
#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

// One environment and a folder of its own to work in.
struct EnvUnderTest {
  virtual ~EnvUnderTest() = default;
  virtual HostEnv& env() = 0;
  // Turns a short name into a full path inside this environment's own folder. Cases go through it
  // instead of spelling out a folder, which is what lets them run unchanged on both.
  virtual std::string Path(const std::string& name) = 0;
};

struct PosixUnderTest : EnvUnderTest {
  PosixEnv posix{0, nullptr};
  TempDir dir;
  HostEnv& env() override { return posix; }
  std::string Path(const std::string& name) override { return dir.File(name); }
};

struct MemoryUnderTest : EnvUnderTest {
  MemoryEnv memory;
  // The folder has to be there before a case creates a file in it: creating under a missing folder
  // is kNotFound, as the table in OpenModesAndTheirErrors expects.
  MemoryUnderTest() { memory.MakeFolder("/work"); }
  HostEnv& env() override { return memory; }
  std::string Path(const std::string& name) override { return "/work/" + name; }
};

using Factory = std::function<std::unique_ptr<EnvUnderTest>()>;

// The parameter is a factory and not an environment, so SetUp can build a fresh one for each test
// and no case sees files or locks left by another. under_ is empty until SetUp has run, so env()
// and Path() can't be used before that.
class HostEnvContract : public ::testing::TestWithParam<Factory> {
 protected:
  void SetUp() override { under_ = GetParam()(); }
  HostEnv& env() { return under_->env(); }
  std::string Path(const std::string& name) { return under_->Path(name); }
  // Creates the file or replaces its whole content; an empty vector leaves an empty file. The
  // ASSERTs return from this helper only: the test is marked failed, but the lines after the call
  // still run.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    auto file = env().OpenFile(Path(name), OpenMode::kWriteTruncate);
    ASSERT_TRUE(file);
    ASSERT_TRUE(WriteAllAt(*file, 0, bytes.data(), bytes.size()));
  }
  // A file that can't be opened and an empty file both come back as an empty vector, so absence
  // has to be checked with PathExists or KindOf instead.
  std::vector<uint8_t> Read(const std::string& name) {
    auto file = env().OpenFile(Path(name), OpenMode::kReadOnly);
    if (!file) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(file->Size()));
    file->ReadAt(0, bytes.data(), bytes.size());
    return bytes;
  }

 private:
  std::unique_ptr<EnvUnderTest> under_;
};

TEST_P(HostEnvContract, OpenModesAndTheirErrors) {
  Write("file", {1, 2, 3});
  ASSERT_TRUE(env().MakeFolder(Path("folder")));
  struct Case {
    const char* name;
    OpenMode mode;
    OpenError expected;
  };
  // The rows share one file and one folder, and their order is free because none of them may
  // create or change anything. The last row shows that even a mode that creates files reports
  // kNotFound when the parent folder is missing.
  const Case cases[] = {
      {"missing", OpenMode::kReadWrite, OpenError::kNotFound},
      {"missing", OpenMode::kReadOnly, OpenError::kNotFound},
      {"missing", OpenMode::kReadRegular, OpenError::kNotFound},
      {"missing", OpenMode::kLockExisting, OpenError::kNotFound},
      {"folder", OpenMode::kReadOnly, OpenError::kIsDirectory},
      {"folder", OpenMode::kReadWrite, OpenError::kIsDirectory},
      {"folder", OpenMode::kWriteTruncate, OpenError::kIsDirectory},
      {"file", OpenMode::kCreateNew, OpenError::kExists},
      {"file", OpenMode::kReadRegularNoLink, OpenError::kNone},
      {"no/such/folder", OpenMode::kCreateNew, OpenError::kNotFound},
  };
  for (const Case& c : cases) {
    // Starts at a value no row expects, so the kNone row passes only when OpenFile also sets the
    // error on success.
    OpenError error = OpenError::kOther;
    auto file = env().OpenFile(Path(c.name), c.mode, &error);
    EXPECT_EQ(error, c.expected) << c.name << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(file != nullptr, c.expected == OpenError::kNone) << c.name;
  }
  EXPECT_EQ(Read("file"), (std::vector<uint8_t>{1, 2, 3})) << "no failed open changed it";
  // One byte over three: without the truncation the file would read {9, 2, 3}.
  Write("file", {9});
  EXPECT_EQ(Read("file"), (std::vector<uint8_t>{9})) << "a truncating open empties the file";
}

TEST_P(HostEnvContract, ReadsAndWritesAtOffsets) {
  auto file = env().OpenFile(Path("f"), OpenMode::kCreateNew);
  ASSERT_TRUE(file);
  const uint8_t bytes[] = {1, 2, 3, 4};
  // Four bytes at offset 2 of an empty file end at 2 + 4 = 6; the two bytes skipped must later
  // read as zero.
  EXPECT_EQ(file->WriteAt(2, bytes, 4), 4);
  EXPECT_EQ(file->Size(), 6) << "a write past the end extends the file";
  EXPECT_EQ(file->WriteAt(-1, bytes, 1), -1);
  file.reset();
  auto reader = env().OpenFile(Path("f"), OpenMode::kReadOnly);
  ASSERT_TRUE(reader);
  // Filled with 0xFF so that the zeros expected at offsets 0 and 1 must come from ReadAt and can't
  // be left over from the buffer.
  uint8_t got[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(reader->ReadAt(0, got, 8), 6) << "short at the end";
  EXPECT_EQ(std::vector<uint8_t>(got, got + 6), (std::vector<uint8_t>{0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(reader->ReadAt(6, got, 1), 0);
  EXPECT_EQ(reader->ReadAt(-1, got, 1), -1);
  EXPECT_EQ(reader->WriteAt(0, bytes, 1), -1) << "a read-only open writes nothing";
}

TEST_P(HostEnvContract, OneExclusiveLockUntilItsFileCloses) {
  Write("image", {0});
  OpenError error = OpenError::kNone;
  auto first = env().OpenFile(Path("image"), OpenMode::kReadWrite, &error);
  ASSERT_TRUE(first);
  // Both opens come from this one process, so the lock has to belong to the open file and not to
  // the process. flock works that way; fcntl record locks would let the second open through.
  EXPECT_FALSE(env().OpenFile(Path("image"), OpenMode::kReadWrite, &error));
  EXPECT_EQ(error, OpenError::kLocked);
  EXPECT_FALSE(env().OpenFile(Path("image"), OpenMode::kLockExisting, &error));
  EXPECT_EQ(error, OpenError::kLocked);
  EXPECT_TRUE(env().OpenFile(Path("image"), OpenMode::kReadOnly)) << "reading takes no lock";
  std::string why;
  EXPECT_TRUE(InUseByAnotherProgram(env(), Path("image"), &why));
  first.reset();
  EXPECT_FALSE(InUseByAnotherProgram(env(), Path("image"), &why));
  EXPECT_TRUE(env().OpenFile(Path("image"), OpenMode::kReadWrite));
}

TEST_P(HostEnvContract, NewFilesAndTheirIdentity) {
  // The identity belongs to the file, not to its name: once the file is gone, neither a missing
  // name nor a folder under it passes for ours.
  FileIdentity id;
  EXPECT_EQ(env().CreateNewFile(Path("n"), &id), CreateResult::kCreated);
  EXPECT_EQ(env().PermissionBits(Path("n")), 0600);
  EXPECT_TRUE(IsStillOurFile(env(), Path("n"), id));
  EXPECT_EQ(env().CreateNewFile(Path("n")), CreateResult::kExists);
  ASSERT_TRUE(env().RemoveFile(Path("n")));
  EXPECT_FALSE(IsStillOurFile(env(), Path("n"), id));
  ASSERT_TRUE(env().MakeFolder(Path("n")));
  EXPECT_FALSE(IsStillOurFile(env(), Path("n"), id)) << "a folder under the same name";

  std::string first, second;
  // Path("x") serves only to get at the working folder; x itself is never created. The same prefix
  // and suffix are asked for twice, so the part between them must differ.
  ASSERT_TRUE(env().CreateUniqueFile(FolderOf(Path("x")), ".pre.", ".atr", 0640, &first));
  ASSERT_TRUE(env().CreateUniqueFile(FolderOf(Path("x")), ".pre.", ".atr", 0640, &second));
  EXPECT_NE(first, second);
  EXPECT_EQ(FolderOf(first), FolderOf(Path("x")));
  EXPECT_EQ(BaseNameOf(first).rfind(".pre.", 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - 4), ".atr");
  EXPECT_EQ(env().PermissionBits(first), 0640);
  EXPECT_EQ(env().KindOf(first), PathKind::kFile);
}

TEST_P(HostEnvContract, RenamesWithAndWithoutReplacing) {
  Write("a", {1});
  Write("b", {2});
  errno = 0;
  EXPECT_FALSE(env().RenameNoReplace(Path("a"), Path("b")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Read("a"), (std::vector<uint8_t>{1}));
  EXPECT_EQ(Read("b"), (std::vector<uint8_t>{2}));
  EXPECT_TRUE(env().Rename(Path("a"), Path("b")));
  EXPECT_FALSE(env().PathExists(Path("a")));
  EXPECT_EQ(Read("b"), (std::vector<uint8_t>{1}));
  EXPECT_TRUE(env().RenameNoReplace(Path("b"), Path("c")));
  EXPECT_EQ(Read("c"), (std::vector<uint8_t>{1}));
  EXPECT_FALSE(env().Rename(Path("missing"), Path("d")));
}

TEST_P(HostEnvContract, FoldersListSortedAndRemoveOnlyWhenEmpty) {
  ASSERT_TRUE(env().MakeFolder(Path("d")));
  errno = 0;
  EXPECT_FALSE(env().MakeFolder(Path("d")));
  EXPECT_EQ(errno, EEXIST);
  Write("d/b", {});
  Write("d/a", {});
  Write("d/B", {});
  ASSERT_TRUE(env().MakeFolder(Path("d/sub")));
  Write("d/sub/inner", {});
  std::vector<std::string> names;
  ASSERT_TRUE(env().ListFolder(Path("d"), names));
  // Bytewise order puts B (0x42) before a (0x61), whatever order the files were written in. The
  // subfolder is listed by name, without the inner file it holds.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b", "sub"}));
  // names still holds the four entries from above, so a failed listing has to clear it.
  EXPECT_FALSE(env().ListFolder(Path("d/a"), names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(env().RemoveEmptyFolder(Path("d/sub")));
  EXPECT_FALSE(env().RemoveEmptyFolder(Path("d/a"))) << "a file is no folder";
  EXPECT_FALSE(env().RemoveFile(Path("d/sub"))) << "a folder is no file";
  ASSERT_TRUE(env().RemoveFile(Path("d/sub/inner")));
  EXPECT_TRUE(env().RemoveEmptyFolder(Path("d/sub")));
  EXPECT_EQ(env().KindOf(Path("d")), PathKind::kFolder);
  EXPECT_EQ(env().KindOf(Path("d/a")), PathKind::kFile);
  EXPECT_EQ(env().KindOf(Path("d/sub")), PathKind::kMissing);
  EXPECT_TRUE(env().SameFile(Path("d/a"), Path("d/../d/a")));
  EXPECT_EQ(env().ResolvedPath(Path("d/../d/a")), env().ResolvedPath(Path("d/a")));
  EXPECT_EQ(env().ResolvedPath(Path("d/missing")), std::nullopt);
  EXPECT_FALSE(env().SameFile(Path("d/a"), Path("d/b")));

  const std::string temp = env().CreateTempFolder("veltor-test-");
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp[0], '/');
  EXPECT_EQ(env().PermissionBits(temp), 0700);
  EXPECT_TRUE(env().RemoveEmptyFolder(temp));
}

TEST_P(HostEnvContract, StagedFilesPublishWholeOrNotAtAll) {
  Write("t.atr", {1, 2});
  std::string error;
  // StageFile writes the bytes to a new file beside the target and returns its path, empty on
  // failure; PublishFile then moves that file to the target's name. The target keeps its old bytes
  // until the move.
  const std::string staged = StageFile(env(), Path("t.atr"), {3, 4, 5}, &error);
  ASSERT_FALSE(staged.empty()) << error;
  EXPECT_FALSE(PublishFile(env(), staged, Path("t.atr"), false, &error));
  EXPECT_EQ(error, Path("t.atr") + " already exists (--force replaces it)");
  EXPECT_FALSE(env().PathExists(staged)) << "the staged file is removed on failure";
  const std::string again = StageFile(env(), Path("t.atr"), {3, 4, 5}, &error);
  ASSERT_TRUE(PublishFile(env(), again, Path("t.atr"), true, &error)) << error;
  EXPECT_EQ(Read("t.atr"), (std::vector<uint8_t>{3, 4, 5}));
  std::vector<std::string> names;
  ASSERT_TRUE(env().ListFolder(FolderOf(Path("t.atr")), names));
  EXPECT_EQ(names, std::vector<std::string>{"t.atr"}) << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Environments, HostEnvContract,
    ::testing::Values(Factory([] { return std::unique_ptr<EnvUnderTest>(new PosixUnderTest); }),
                      Factory([] { return std::unique_ptr<EnvUnderTest>(new MemoryUnderTest); })),
    [](const ::testing::TestParamInfo<Factory>& info) {
      // The index follows the order of the factories above. Test names must be unique within a
      // suite, so another factory needs a name of its own here.
      return info.index == 0 ? std::string("Posix") : std::string("Memory");
    });

// --- what only the in-memory environment does ---

TEST(MemoryEnv, AFullDiskFailsTheWriteAndStagingLeavesNothing) {
  MemoryEnv env;
  ASSERT_TRUE(env.PutFile("/tmp/old.atr", {1, 2, 3, 4}));
  // Four of the six bytes are taken, so two are free and the three bytes staged next don't fit.
  env.SetCapacity(6);
  std::string error;
  EXPECT_TRUE(StageFile(env, "/tmp/old.atr", {5, 6, 7}, &error).empty());
  EXPECT_EQ(error.rfind("can't write /tmp/.old.atr.", 0), 0u) << error;
  EXPECT_NE(error.find(": No space left on device"), std::string::npos) << error;
  std::vector<std::string> names;
  ASSERT_TRUE(env.ListFolder("/tmp", names));
  EXPECT_EQ(names, std::vector<std::string>{"old.atr"});
  // Two bytes fit only if the failed staging gave back its space: 4 + 2 = 6.
  EXPECT_TRUE(env.PutFile("/tmp/small", {1, 2}));
  EXPECT_EQ(env.Contents("/tmp/old.atr"), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(MemoryEnv, NothingReachesTheMachine) {
  MemoryEnv env;
  EXPECT_EQ(env.TempDirectory(), "/tmp");
  EXPECT_TRUE(env.ShellOpen("viewer", "/tmp/a.txt"));
  ASSERT_EQ(env.ShellCalls().size(), 1u);
  EXPECT_EQ(env.ShellCalls()[0].program, "viewer");
  env.SetArguments({"veltor", "my disk.atr"});
  EXPECT_EQ(env.CommandLine(), "veltor \"my disk.atr\"");
  // Ending the process would end the test run too, so Exit leaves by an exception the test can
  // catch.
  EXPECT_THROW(env.Exit(3), MemoryEnvExit);
  EXPECT_TRUE(env.Settings().Write("k", "v"));
  EXPECT_EQ(env.Settings().Read("k"), "v");
}

// A double over another double: renames fail, everything else is the disk
// in memory underneath.
class FailingRenames : public HostEnvWrapper {
 public:
  using HostEnvWrapper::HostEnvWrapper;
  bool Rename(const std::string&, const std::string&) override {
    errno = EIO;
    return false;
  }
};

TEST(HostEnvWrapper, DoublesComposeOverAnotherEnvironment) {
  MemoryEnv memory;
  ASSERT_TRUE(memory.PutFile("/tmp/t.atr", {1}));
  // env and memory are two views of one disk: calls not overridden pass through, so the outcome
  // can be checked on memory directly.
  FailingRenames env(memory);
  std::string error;
  const std::string staged = StageFile(env, "/tmp/t.atr", {2}, &error);
  ASSERT_FALSE(staged.empty()) << error;
  EXPECT_TRUE(memory.PathExists(staged)) << "the write went through to the memory disk";
  // replace is true so that the move gets as far as Rename; with false the existing target alone
  // would make it fail.
  EXPECT_FALSE(PublishFile(env, staged, "/tmp/t.atr", true, &error));
  EXPECT_EQ(memory.Contents("/tmp/t.atr"), (std::vector<uint8_t>{1}));
  EXPECT_FALSE(memory.PathExists(staged));
}

}  // namespace
}  // namespace veltor::test
