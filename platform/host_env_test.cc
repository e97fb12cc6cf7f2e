#include "platform/posix_platform.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
  EXPECT_EQ(names, (std::vector<std::string>{"d", "f.atr", "l", "new.atr", "sub"}));
  names = {"stale"};
  EXPECT_FALSE(env.ListFolder(dir.File("none"), names));
  EXPECT_TRUE(names.empty());

  // The lock-only open: never through a link; kLocked while another holds it.
  OpenError why = OpenError::kNone;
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
  EXPECT_EQ(SplitPath("C:\\x\\y.atr", '\\').folder, "C:\\x\\");
}

}  // namespace
}  // namespace veltor::test
