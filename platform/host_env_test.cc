/*
 * Checks how a finished file takes the place of a target, and the POSIX calls beneath that, on
 * real files, symlinks and flock locks in a temporary folder. The publishing tests share one path:
 * a new file is put beside the target, PublishFile moves it to the name or refuses, and the test
 * then looks at the target's bytes and at leftovers. To see or break a step in the middle, a
 * subclass of PosixEnv overrides a call, does its own part and forwards the rest. The last tests
 * cover names, listings, locks and path splitting without PublishFile.
 */
#include "platform/posix_platform.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tests/support/fixture_builder.h"
#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

TEST(PublishFile, ReplacingWaitsForNoOtherProgramsLock) {
  TempDir dir;
  PosixEnv& env = DefaultPosixEnv();
  const std::string target = dir.File("t.atr");
  WriteHostFile(target, {1, 2, 3});
  // Taken after any early check: the move itself must refuse.
  const int held = ::open(target.c_str(), O_RDONLY);
  // flock belongs to the open file, so this descriptor stands against later opens in the same
  // process just as another program's would. LOCK_NB makes the call fail instead of wait.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  std::string error;
  const std::string staged = StageFile(env, target, {4, 5}, &error);
  ASSERT_FALSE(staged.empty()) << error;
  EXPECT_TRUE(InUseByAnotherProgram(env, target, &error));
  EXPECT_FALSE(PublishFile(env, staged, target, true, &error));
  EXPECT_EQ(error, "can't replace " + target + ": it is in use by another program");
  EXPECT_EQ(ReadHostFile(target), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(staged)) << "the staged file is removed";
  ::close(held);

  // Free again: replaced.
  EXPECT_FALSE(InUseByAnotherProgram(env, target, &error));
  const std::string again = StageFile(env, target, {4, 5}, &error);
  EXPECT_TRUE(PublishFile(env, again, target, true, &error)) << error;
  EXPECT_EQ(ReadHostFile(target), (std::vector<uint8_t>{4, 5}));
}

// Notes whether another program could take the target's lock at the
// moment the staged file is moved over it.
class RenameWatchEnv : public PosixEnv {
 public:
  RenameWatchEnv() : PosixEnv(0, nullptr) {}
  bool Rename(const std::string& from, const std::string& to) override {
    const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    // True only when the target could be opened and its lock was refused with EWOULDBLOCK, that
    // is, when someone holds it. A missing target or another flock error counts as not locked.
    lockedAtRename = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) ::close(fd);
    return PosixEnv::Rename(from, to);
  }
  bool lockedAtRename = false;
};

// Without replace an existing name, a dangling link too, is never touched
// (EEXIST); with it, the old target stays locked until the move is done.
TEST(PublishFile, NeverOverANameUnlessReplacingAndThenUnderTheLock) {
  TempDir dir;
  RenameWatchEnv env;
  const std::string target = dir.File("t.atr"), dangling = dir.File("d.atr");
  WriteHostFile(target, {1, 2, 3});
  // The link points at a name that doesn't exist. A check that follows links would call the name
  // free, so the refusal has to look at the name itself.
  ASSERT_EQ(::symlink(dir.File("none").c_str(), dangling.c_str()), 0);
  std::string error;
  for (const std::string& taken : {target, dangling}) {
    const std::string staged = StageFile(env, taken, {4, 5}, &error);
    ASSERT_FALSE(staged.empty()) << error;
    errno = 0;
    EXPECT_FALSE(PublishFile(env, staged, taken, false, &error)) << taken;
    // PublishFile has also removed the staged file by now, and errno must still tell of the failed
    // move.
    EXPECT_EQ(errno, EEXIST) << taken;
    EXPECT_EQ(error, taken + " already exists (--force replaces it)");
    EXPECT_FALSE(std::filesystem::exists(staged)) << "the staged file is removed";
  }
  EXPECT_EQ(ReadHostFile(target), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));

  const std::string staged = StageFile(env, target, {4, 5}, &error);
  ASSERT_TRUE(PublishFile(env, staged, target, true, &error)) << error;
  // Set inside Rename: the lock on the old target was still held at the move. Letting go earlier
  // would give another program a moment to lock a target about to be replaced.
  EXPECT_TRUE(env.lockedAtRename);
  EXPECT_EQ(ReadHostFile(target), (std::vector<uint8_t>{4, 5}));
}

// Files whose writes can't be made durable (an I/O error at fsync).
class NoSyncEnv : public PosixEnv {
 public:
  NoSyncEnv() : PosixEnv(0, nullptr) {}
  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error = nullptr) override {
    std::unique_ptr<RawFile> file = PosixEnv::OpenFile(path, mode, error);
    return file ? std::make_unique<NoSyncFile>(std::move(file)) : nullptr;
  }

 private:
  // Owns the real file and forwards reads and writes, so the bytes do arrive and only the sync
  // fails.
  struct NoSyncFile : RawFile {
    explicit NoSyncFile(std::unique_ptr<RawFile> f) : inner(std::move(f)) {}
    int64_t Size() override { return inner->Size(); }
    int64_t ReadAt(int64_t o, void* b, size_t n) override { return inner->ReadAt(o, b, n); }
    int64_t WriteAt(int64_t o, const void* b, size_t n) override { return inner->WriteAt(o, b, n); }
    bool Sync() override {
      errno = EIO;
      return false;
    }
    std::unique_ptr<RawFile> inner;
  };
};

// A staged file written without a sync of its own (extract's, pack's) is
// published only once the sync succeeds: else the old target stays.
TEST(PublishFile, AFailedSyncPublishesNothing) {
  for (const bool replace : {false, true}) {
    TempDir dir;
    NoSyncEnv env;
    const std::string target = dir.File("t.atr"), staged = dir.File(".t.atr.staged");
    if (replace) WriteHostFile(target, {1, 2, 3});
    // Written past NoSyncEnv, so the sync that fails can only be the one PublishFile asks for.
    WriteHostFile(staged, {4, 5});
    std::string error;
    EXPECT_FALSE(PublishFile(env, staged, target, replace, &error)) << replace;
    EXPECT_EQ(error, "can't write " + target + ": " + std::strerror(EIO)) << replace;
    // One check for both turns: a target that was there stays, and one that wasn't isn't created.
    EXPECT_EQ(std::filesystem::exists(target), replace);
    if (replace) {
      EXPECT_EQ(ReadHostFile(target), (std::vector<uint8_t>{1, 2, 3}));
    }
    EXPECT_FALSE(std::filesystem::exists(staged)) << "the staged file is removed";
  }
}

// Counts the syncs of files and of folders.
class SyncCountEnv : public PosixEnv {
 public:
  SyncCountEnv() : PosixEnv(0, nullptr) {}
  int fileSyncs = 0, folderSyncs = 0;
  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error = nullptr) override {
    std::unique_ptr<RawFile> file = PosixEnv::OpenFile(path, mode, error);
    // Each file gets a reference to the environment's counter, so the count outlives the file; the
    // environment in turn has to outlive the files it opened.
    return file ? std::make_unique<CountedFile>(std::move(file), fileSyncs) : nullptr;
  }
  void SyncFolder(const std::string& folder) override {
    ++folderSyncs;
    PosixEnv::SyncFolder(folder);
  }

 private:
  struct CountedFile : RawFile {
    CountedFile(std::unique_ptr<RawFile> f, int& n) : inner(std::move(f)), syncs(n) {}
    int64_t Size() override { return inner->Size(); }
    int64_t ReadAt(int64_t o, void* b, size_t n) override { return inner->ReadAt(o, b, n); }
    int64_t WriteAt(int64_t o, const void* b, size_t n) override { return inner->WriteAt(o, b, n); }
    bool Sync() override {
      ++syncs;
      return inner->Sync();
    }
    std::unique_ptr<RawFile> inner;
    int& syncs;
  };
};

// An image or a setting is always synced; a file copied out of an image
// only when it takes the place of one that was there.
TEST(PublishFile, SyncsAsItsRuleSays) {
  // The pair replace = false with a target present is left out for both rules: PublishFile refuses
  // it, and the loop needs each row to succeed. For kOverAnOldFile both flags must be true before
  // a sync is due; replace alone, with nothing to replace, isn't enough.
  const struct {
    PublishSync rule;
    bool replace, targetExists, synced;
  } kCases[] = {
      {PublishSync::kAlways, false, false, true},
      {PublishSync::kAlways, true, false, true},
      {PublishSync::kAlways, true, true, true},
      {PublishSync::kOverAnOldFile, false, false, false},
      {PublishSync::kOverAnOldFile, true, false, false},
      {PublishSync::kOverAnOldFile, true, true, true},
  };
  for (const auto& c : kCases) {
    const std::string label = std::to_string(static_cast<int>(c.rule)) + " " +
                              std::to_string(c.replace) + " " + std::to_string(c.targetExists);
    TempDir dir;
    SyncCountEnv env;
    const std::string target = dir.File("t.bin"), staged = dir.File(".t.bin.staged");
    if (c.targetExists) WriteHostFile(target, {1, 2, 3});
    WriteHostFile(staged, {4, 5});
    std::string error;
    ASSERT_TRUE(PublishFile(env, staged, target, c.replace, &error, c.rule))
        << label << ": " << error;
    EXPECT_EQ(ReadHostFile(target), (std::vector<uint8_t>{4, 5})) << label;
    // Exactly one of each kind when a sync is due: the file sync makes the bytes durable, the
    // folder sync the new name.
    EXPECT_EQ(env.fileSyncs, c.synced ? 1 : 0) << label;
    EXPECT_EQ(env.folderSyncs, c.synced ? 1 : 0) << label;
  }
}

TEST(PosixEnv, NamesAndFoldersKeepTheirContracts) {
  TempDir dir;
  PosixEnv& env = DefaultPosixEnv();
  const std::string file = dir.File("f.atr"), link = dir.File("l"), dangling = dir.File("d");
  WriteHostFile(file, {1, 2});
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("nothing").c_str(), dangling.c_str()), 0);

  // What a name is, through links only when asked.
  const struct {
    std::string path;
    // The first kind is that of the name itself, where a link is kOther; the second is that of
    // what it leads to. The dangling link is kOther and then kMissing, since it exists but its
    // target doesn't.
    PathKind itself, followed;
  } kinds[] = {{file, PathKind::kFile, PathKind::kFile},
               {link, PathKind::kOther, PathKind::kFile},
               {dangling, PathKind::kOther, PathKind::kMissing},
               {dir.path(), PathKind::kFolder, PathKind::kFolder},
               {dir.File("none"), PathKind::kMissing, PathKind::kMissing}};
  for (const auto& k : kinds) {
    EXPECT_EQ(env.KindOf(k.path), k.itself) << k.path;
    EXPECT_EQ(env.KindOf(k.path, true), k.followed) << k.path;
  }

  // A unique file: the name asked for around a fresh tail, the mode given.
  std::string staged;
  std::unique_ptr<RawFile> f = env.CreateUniqueFile(dir.path(), ".f.atr.", ".atr", 0640, &staged);
  ASSERT_TRUE(f);
  EXPECT_EQ(staged.rfind(dir.File(".f.atr."), 0), 0u) << staged;
  EXPECT_EQ(staged.substr(staged.size() - 4), ".atr");
  EXPECT_EQ(f->WriteAt(0, "xyz", 3), 3);
  EXPECT_TRUE(f->Sync());
  f.reset();
  struct stat st;
  ASSERT_EQ(::stat(staged.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::string untouched = "kept";
  EXPECT_FALSE(env.CreateUniqueFile(dir.File("none"), "x", "", -1, &untouched));
  EXPECT_EQ(untouched, "kept") << "no path on failure";

  // Never over a name, a dangling link included: EEXIST and both as before.
  for (const std::string& taken : {file, dangling}) {
    // Reset on each turn, or the EEXIST of the first name could pass for that of the second.
    errno = 0;
    EXPECT_FALSE(env.RenameNoReplace(staged, taken)) << taken;
    EXPECT_EQ(errno, EEXIST) << taken;
    EXPECT_EQ(ReadHostFile(staged), (std::vector<uint8_t>{'x', 'y', 'z'}));
  }
  EXPECT_EQ(env.KindOf(dangling), PathKind::kOther);
  EXPECT_TRUE(env.RenameNoReplace(staged, dir.File("new.atr")));
  EXPECT_EQ(ReadHostFile(dir.File("new.atr")), (std::vector<uint8_t>{'x', 'y', 'z'}));

  // A folder once; then EEXIST. Listings sorted bytewise.
  EXPECT_TRUE(env.MakeFolder(dir.File("sub")));
  errno = 0;
  EXPECT_FALSE(env.MakeFolder(dir.File("sub")));
  EXPECT_EQ(errno, EEXIST);
  std::vector<std::string> names = {"stale"};
  ASSERT_TRUE(env.ListFolder(dir.path(), names));
  // The staged file goes by new.atr now, so five names remain. The stale entry is gone: a listing
  // replaces what the vector held, and a failed one empties it as well.
  EXPECT_EQ(names, (std::vector<std::string>{"d", "f.atr", "l", "new.atr", "sub"}));
  names = {"stale"};
  EXPECT_FALSE(env.ListFolder(dir.File("none"), names));
  EXPECT_TRUE(names.empty());

  // The lock-only open: never through a link; kLocked while another holds it.
  OpenError why = OpenError::kNone;
  // The link leads to a regular file that nobody has locked, and the open is still refused: this
  // mode judges the name itself.
  EXPECT_FALSE(env.OpenFile(link, OpenMode::kLockExisting, &why));
  EXPECT_EQ(why, OpenError::kNotRegular);
  EXPECT_FALSE(env.OpenFile(dir.File("none"), OpenMode::kLockExisting, &why));
  EXPECT_EQ(why, OpenError::kNotFound);
  std::unique_ptr<RawFile> held = env.OpenFile(file, OpenMode::kLockExisting, &why);
  ASSERT_TRUE(held);
  EXPECT_FALSE(env.OpenFile(file, OpenMode::kReadWrite, &why));
  EXPECT_EQ(why, OpenError::kLocked);
}

TEST(SplitPath, CutsAfterTheLastSeparator) {
  const struct {
    // folder keeps its separator, so folder + name gives the path back. folderOf drops it except
    // for the root, and a bare name gives "." for the current folder.
    std::string path, folder, name, folderOf;
  } kCases[] = {{"a/b/c.atr", "a/b/", "c.atr", "a/b"},
                {"c.atr", "", "c.atr", "."},
                {"/c.atr", "/", "c.atr", "/"},
                {"a/", "a/", "", "a"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(SplitPath(c.path).folder, c.folder) << c.path;
    EXPECT_EQ(SplitPath(c.path).name, c.name) << c.path;
    EXPECT_EQ(BaseNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(FolderOf(c.path), c.folderOf) << c.path;
  }
  // The separator is a parameter; with a backslash the cut falls after the last one and the drive
  // stays in the folder part.
  EXPECT_EQ(SplitPath("C:\\x\\y.atr", '\\').folder, "C:\\x\\");
}

}  // namespace
}  // namespace veltor::test
