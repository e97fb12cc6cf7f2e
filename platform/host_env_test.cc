#include "platform/posix_platform.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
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

}  // namespace
}  // namespace veltor::test
