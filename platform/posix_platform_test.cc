/*
 * Runs the POSIX host environment against the real system: real files, links, FIFOs, child
 * processes and /proc. Tests of the environment's methods go through a BarePlatform or
 * DefaultPosixEnv, while those of open modes call OpenPosixFile directly, mostly on names inside a
 * fresh TempDir. Several tests change state that belongs to the whole process (environment
 * variables, current folder, umask), so they rely on running one after another and on putting that
 * state back. Started programs end in their own time, so their effects are polled with WaitFor
 * instead of being checked at once.
 */
#include "platform/posix_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

// Sets or clears environment variables for one test and restores them.
class EnvGuard {
 public:
  // A null `value` clears the variable. Only the first call for a name saves the old value, so a
  // test may set TMP twice and still get back what was there before the test.
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // The text is copied at once because a later setenv may invalidate the pointer from getenv.
      // nullopt records "was not set", which is not the same as set to "".
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The POSIX parts alone; the dialogs are not what these tests are about.
class BarePlatform : public DialoglessPlatform {
 public:
  explicit BarePlatform(int argc = 0, const char* const* argv = nullptr)
      : DialoglessPlatform(argc, argv) {}
  // An unexpected box marks the test as failed but lets it run on, answered with cancel. The two
  // methods below can't return, so they abort the whole test program instead.
  Answer ShowMessage(const std::string&, const std::string&, Icon, Buttons) override {
    ADD_FAILURE() << "no box expected";
    return Answer::kCancel;
  }
  [[noreturn]] void FatalError(const std::string&, const std::string&) override { std::abort(); }
  [[noreturn]] void Exit(int) override { std::abort(); }
};

// Polls up to 300 times, 10 ms apart, so it gives up after about 3 seconds. The last call looks
// once more after the final sleep.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A file that can't be opened reads as "". ZombieChildren relies on this when a process vanishes
// between the listing and the read.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteScript(const std::string& path, const std::string& body) {
  // The stream is a temporary, closed at the end of this statement. The script is therefore
  // complete and no longer open for writing when it is started; Linux refuses to execute a file
  // that is open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

// Children of this process that have ended but were not waited for.
int ZombieChildren() {
  int zombies = 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = ::readdir(proc)) {
    // Process folders are named by their number; other entries of /proc are passed over.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string stat = ReadText(std::string("/proc/") + e->d_name + "/stat");
    // The program name stands in parentheses and may itself hold spaces or ")", so the fields are
    // counted from the last one. "42 (a) b) Z 7 ..." leaves " Z 7 ...", which gives state Z and
    // parent 7.
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(paren + 1));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid() && state == 'Z') ++zombies;
  }
  ::closedir(proc);
  return zombies;
}

TEST(PosixPlatform, TempDirectoryTakesTmpThenTmpdirThenSlashTmp) {
  TempDir a, b;
  const std::string missing = a.path() + "/missing";
  const struct {
    const char* name;
    // nullopt leaves the variable unset, while "" sets it to an empty value.
    std::optional<std::string> tmp, tmpdir;
    std::string expected;
  } cases[] = {
      {"TMP", a.path(), b.path(), a.path()},
      {"TMP with a trailing slash", a.path() + "/", std::nullopt, a.path()},
      {"TMP in double quotes", "\"" + a.path() + "\"", std::nullopt, a.path()},
      {"TMP missing, TMPDIR", missing, b.path(), b.path()},
      {"TMP empty, TMPDIR", "", b.path(), b.path()},
      {"TMP names a file", a.path() + "/file", b.path(), b.path()},
      {"neither", std::nullopt, std::nullopt, "/tmp"},
      {"both missing", missing, missing, "/tmp"},
  };
  std::ofstream(a.path() + "/file") << "x";
  for (const auto& c : cases) {
    // Made anew in each round, so the outer values are back before the next case starts.
    EnvGuard env;
    env.Set("TMP", c.tmp ? c.tmp->c_str() : nullptr);
    env.Set("TMPDIR", c.tmpdir ? c.tmpdir->c_str() : nullptr);
    BarePlatform p;
    EXPECT_EQ(p.TempDirectory(), c.expected) << c.name;
  }
}

TEST(PosixPlatform, CreateNewFileIsExclusivePrivateAndNeverFollowsALink) {
  TempDir dir;
  BarePlatform p;
  const std::string file = dir.File("new");
  FileIdentity id;
  ASSERT_EQ(p.CreateNewFile(file, &id), CreateResult::kCreated);
  struct stat st;
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Compares the identity reported at creation with one looked up by name afterwards; an empty
  // optional would also count as unequal.
  EXPECT_EQ(p.RegularFileIdentity(file), id);
  EXPECT_EQ(p.CreateNewFile(file), CreateResult::kExists);

  const std::string target = dir.File("target");
  const std::string link = dir.File("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // The link's target doesn't exist, yet the name is taken. A create that followed the link would
  // have made `target`, which the next line rules out.
  EXPECT_EQ(p.CreateNewFile(link), CreateResult::kExists) << "dangling link";
  EXPECT_FALSE(p.PathExists(target));
  // PathExists looks at the name itself, so a link that leads nowhere still counts as existing.
  EXPECT_TRUE(p.PathExists(link));
  EXPECT_FALSE(p.RegularFileIdentity(link)) << "a link is never a regular file";
  EXPECT_FALSE(p.RegularFileIdentity(dir.path())) << "a directory";
  EXPECT_FALSE(p.RegularFileIdentity(target)) << "missing";
  EXPECT_EQ(p.CreateNewFile(dir.File("no/such/dir")), CreateResult::kFailed);

  EXPECT_TRUE(p.RemoveFile(file));
  EXPECT_FALSE(p.PathExists(file));
  EXPECT_FALSE(p.RemoveFile(file));
}

TEST(PosixPlatform, TempFoldersArePrivateFreshAndAbsolute) {
  TempDir dir;
  const std::string file = dir.File("file");
  std::ofstream(file) << "x";
  EnvGuard env;
  // With TMPDIR cleared, TMP alone decides the parent folder here.
  env.Set("TMPDIR", nullptr);
  BarePlatform p;

  // A relative TMP still gives an absolute folder.
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  // The relative "rel" resolves only while this is the current folder, so both folders are made
  // before changing back.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  ::mkdir("rel", 0700);
  env.Set("TMP", "rel");
  const std::string a = p.CreateTempFolder("veltor-drag-");
  const std::string b = p.CreateTempFolder("veltor-drag-");
  ASSERT_EQ(::chdir(cwd), 0);
  std::free(cwd);
  // From here on TMP has to be absolute, because "rel" no longer resolves from the restored
  // folder.
  env.Set("TMP", dir.File("rel").c_str());
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  // The expected parent is resolved too, since the path of the test's folder may itself lead
  // through a link.
  char* real = ::realpath(dir.File("rel").c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string parent = std::string(real) + "/veltor-drag-";
  std::free(real);
  for (const std::string& f : {a, b}) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(f.rfind(parent, 0), 0u) << f;
    // mkdtemp replaces its six X characters, hence exactly 6 characters after the prefix.
    EXPECT_EQ(f.size(), parent.size() + 6) << f << ": an unpredictable tail";
    struct stat st;
    ASSERT_EQ(::lstat(f.c_str(), &st), 0) << f;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << f;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
  }
  EXPECT_EQ(p.CreateTempFolder("a/b"), "") << "a prefix never names another folder";

  // Only an empty folder goes; its contents are never touched.
  std::ofstream(a + "/inside") << "keep";
  EXPECT_FALSE(p.RemoveEmptyFolder(a));
  EXPECT_TRUE(p.PathExists(a + "/inside"));
  EXPECT_FALSE(p.RemoveEmptyFolder(file)) << "a file";
  EXPECT_TRUE(p.PathExists(file));
  EXPECT_TRUE(p.RemoveEmptyFolder(b));
  EXPECT_FALSE(p.PathExists(b));
  EXPECT_FALSE(p.RemoveEmptyFolder(b)) << "missing";

  ::chmod(dir.File("rel").c_str(), 0500);
  // Root may write despite mode 0500, so the refusal shows only for other users. The folder still
  // exists and stays the chosen one; there is no fallback to /tmp.
  if (::geteuid() != 0) {
    EXPECT_EQ(p.CreateTempFolder("veltor-drag-"), "") << "read-only parent";
  }
  ::chmod(dir.File("rel").c_str(), 0700);
}

TEST(PosixPlatform, ShellOpenRunsXdgOpenWithThePathAsItsOneArgument) {
  TempDir dir;
  const std::string out = dir.File("args");
  // The script puts each argument in brackets, so a split argument would show as two pairs. It
  // writes to a ".tmp" name and then renames, so once `out` exists it is complete and WaitFor
  // can't catch it half written.
  WriteScript(dir.File("xdg-open"), "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + out +
                                        ".tmp'; mv '" + out + ".tmp' '" + out + "'\n");
  EnvGuard env;
  const char* path = std::getenv("PATH");
  // The test's folder comes first, so its xdg-open is found before one of the host. The old PATH
  // stays behind it because the script needs mv.
  env.Set("PATH", (dir.path() + ":" + (path ? path : "/usr/bin:/bin")).c_str());
  BarePlatform p;

  // The space, ";" and "$(x)" would be split or run by a shell, but must arrive unchanged. "-n"
  // arrives as "./-n", which names the same file and can't be read as an option.
  const struct {
    const char* name;
    std::string program;
    std::string path;
    std::string args;
  } cases[] = {
      {"host handler", "", "/tmp/VELTOR_TEMPFILE_A B;$(x).TXT", "[/tmp/VELTOR_TEMPFILE_A B;$(x).TXT]"},
      {"configured program", dir.File("xdg-open"), "/tmp/x y", "[/tmp/x y]"},
      {"a path that looks like an option", "", "-n", "[./-n]"},
  };
  // The previous round's output is removed first; otherwise the wait would end at once on the old
  // file.
  for (const auto& c : cases) {
    ::unlink(out.c_str());
    ASSERT_TRUE(p.ShellOpen(c.program, c.path)) << c.name;
    ASSERT_TRUE(WaitFor([&] { return ::access(out.c_str(), F_OK) == 0; })) << c.name;
    EXPECT_EQ(ReadText(out), c.args) << c.name;
  }
  // The script may still be running just after its mv, and a separate thread waits for it, so the
  // count is polled.
  EXPECT_TRUE(WaitFor([] { return ZombieChildren() == 0; })) << "children are reaped";
}

TEST(PosixPlatform, ShellOpenNeverWaitsAndReapsItsChildren) {
  BarePlatform p;
  const auto start = std::chrono::steady_clock::now();
  // A ShellOpen that waited for its child would need at least a second here and break the 900 ms
  // limit below.
  ASSERT_TRUE(p.ShellOpen("sleep", "1"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(p.ShellOpen("true", "x"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_TRUE(WaitFor([] { return ZombieChildren() == 0; }));
}

TEST(PosixPlatform, AFailedStartWritesOneLineAndNoBox) {
  BarePlatform p;
  testing::internal::CaptureStderr();
  const bool started = p.ShellOpen("/no/such/program", "/tmp/file");
  // Ends the capture before the checks, so their own failure messages reach the real stderr.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(started);
  EXPECT_EQ(err, "veltor: can't start /no/such/program: No such file or directory\n");
}


TEST(OpenPosixFile, WritesGoToRegularFilesOnly) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO without a reader, one with a reader, a device: refused at once.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // While the reader is open, opening the FIFO for writing could succeed, so the refusal has to
  // come from the kind of file.
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    OpenError error = OpenError::kNone;
    EXPECT_EQ(OpenPosixFile(path, OpenMode::kWriteTruncate, &error), nullptr) << path;
    EXPECT_EQ(error, OpenError::kOther) << path;
  }
  ::close(reader);
  OpenError error = OpenError::kNone;
  // Without a reader a plain open for writing would block, and the test would hang here instead of
  // failing.
  EXPECT_EQ(OpenPosixFile(fifo, OpenMode::kWriteTruncate, &error), nullptr) << "no reader";
  EXPECT_EQ(error, OpenError::kOther);
  // A regular file is emptied and written as before.
  const std::string plain = dir.File("plain");
  { std::ofstream(plain) << "old contents"; }
  auto file = OpenPosixFile(plain, OpenMode::kWriteTruncate, &error);
  ASSERT_NE(file, nullptr);
  // The size is 0 before anything is written, so the open itself emptied the file.
  EXPECT_EQ(file->Size(), 0);
  EXPECT_EQ(file->WriteAt(0, "new", 3), 3);
}


TEST(PosixPlatform, ArgumentsAreTheProcesssOwn) {
  const char* argv[] = {"veltor", "a\"b c.atr", " x "};
  BarePlatform platform(3, argv);
  // argv[0] is replaced by the real program path, while quotes and outer spaces in the rest stay
  // as they are.
  EXPECT_EQ(platform.Arguments(),
            (std::vector<std::string>{RunningProgramPath(), "a\"b c.atr", " x "}));
  // Without any argv the list still holds the program path.
  EXPECT_EQ(BarePlatform().Arguments(), std::vector<std::string>{RunningProgramPath()});
}

}  // namespace
}  // namespace veltor::test

namespace veltor::test {
namespace {

// A host file to import: only a regular file opens, and a FIFO with no
// writer is refused at once instead of waited on. The no-link mode takes
// the name itself: a link, even to a regular file, is refused.
TEST(OpenPosixFile, ReadRegularTakesOnlyRegularFiles) {
  TempDir dir;
  const std::string file = dir.File("f.bin"), fifo = dir.File("fifo"), folder = dir.File("d");
  const std::string link = dir.File("link");
  { std::ofstream(file) << "abc"; }
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  const struct {
    std::string path;
    OpenError error;        // kReadRegular; kNone: it opens
    OpenError errorNoLink;  // kReadRegularNoLink
  } kCases[] = {
      {file, OpenError::kNone, OpenError::kNone},
      {link, OpenError::kNone, OpenError::kNotRegular},
      {fifo, OpenError::kNotRegular, OpenError::kNotRegular},
      {"/dev/null", OpenError::kNotRegular, OpenError::kNotRegular},
      {folder, OpenError::kIsDirectory, OpenError::kIsDirectory},
      {dir.File("missing"), OpenError::kNotFound, OpenError::kNotFound},
  };
  for (const auto& c : kCases) {
    for (const OpenMode mode : {OpenMode::kReadRegular, OpenMode::kReadRegularNoLink}) {
      const OpenError want = mode == OpenMode::kReadRegular ? c.error : c.errorNoLink;
      const std::string where = c.path + (mode == OpenMode::kReadRegular ? "" : " (no link)");
      // Starts as a value that no case expects, so a successful open must also set it to kNone.
      OpenError error = OpenError::kOther;
      std::unique_ptr<RawFile> f = OpenPosixFile(c.path, mode, &error);
      EXPECT_EQ(f != nullptr, want == OpenError::kNone) << where;
      EXPECT_EQ(error, want) << where;
      if (f) {
        // One byte more than is read, and zeroed, so the three bytes end as a C string.
        char buf[4] = {};
        EXPECT_EQ(f->ReadAt(0, buf, 3), 3);
        EXPECT_STREQ(buf, "abc");
        EXPECT_EQ(f->WriteAt(0, buf, 1), -1) << "read-only";
      }
    }
  }
}

// New folders take the asked permission bits less the umask; the bits of
// a path are read through links.
TEST(PosixEnv, FolderModesAndPermissionBits) {
  TempDir dir;
  PosixEnv& env = DefaultPosixEnv();
  // Fixes the umask so the expected bits don't depend on the caller's: 0777 less 022 gives 0755,
  // while 0700 and 0750 share no bit with 022 and stay whole. The old mask is kept to be put back.
  const mode_t mask = ::umask(022);
  const struct {
    const char* name;
    int mode;
    int bits;
  } kCases[] = {{"private", 0700, 0700}, {"usual", 0777, 0755}, {"odd", 0750, 0750}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(env.MakeFolder(dir.File(c.name), c.mode)) << c.name;
    EXPECT_EQ(env.PermissionBits(dir.File(c.name)), c.bits) << c.name;
  }
  ::umask(mask);
  EXPECT_FALSE(env.MakeFolder(dir.File("usual")));
  // errno must survive the call, as the reason for the failure is read from it.
  EXPECT_EQ(errno, EEXIST);
  const std::string file = dir.File("f"), link = dir.File("l");
  { std::ofstream(file) << "x"; }
  // chmod isn't subject to the umask, so the file has exactly these bits.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  EXPECT_EQ(env.PermissionBits(file), 0640);
  // 0640 is the mode of the file behind the link; Linux reports 0777 for a link itself.
  EXPECT_EQ(env.PermissionBits(link), 0640);
  EXPECT_EQ(env.PermissionBits(dir.File("missing")), std::nullopt);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace veltor::test
