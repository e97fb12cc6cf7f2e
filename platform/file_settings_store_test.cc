#include "platform/file_settings_store.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

constexpr RegistryRoot kCU = RegistryRoot::kCurrentUser;
constexpr RegistryRoot kCR = RegistryRoot::kClassesRoot;

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

// The store follows a link to its file, and a FIFO in its place reads as no
// settings at once instead of waiting for a writer.
TEST(FileSettingsStore, ReadsThroughALinkAndNeverWaitsOnAFifo) {
  TempDir dir;
  const std::string folder = dir.File("veltor");
  {
    FileSettingsStore store(folder);
    ASSERT_TRUE(store.WriteDefault(kCU, "Software\\ATARI_VELTOR", "x"));
  }
  const std::string file = folder + "/" + FolderEntries(folder).at(0);
  const std::string moved = dir.File("real-settings");
  ASSERT_EQ(::rename(file.c_str(), moved.c_str()), 0);
  ASSERT_EQ(::symlink(moved.c_str(), file.c_str()), 0);
  EXPECT_EQ(FileSettingsStore(folder).ReadDefault(kCU, "Software\\ATARI_VELTOR"), "x");

  ASSERT_EQ(::unlink(file.c_str()), 0);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(FileSettingsStore(folder).KeyExists(kCU, "Software\\ATARI_VELTOR"));
}

TEST(FileSettingsStore, RoundTripThroughTheFile) {
  TempDir dir;
  const std::string folder = dir.File("config/veltor");
  const std::string odd = "tab\there\nnew line\\back\r\x01 \xC3\xA9";
  {
    FileSettingsStore store(folder);
    EXPECT_FALSE(store.KeyExists(kCU, "Software\\ATARI_VELTOR")) << "no file yet";
    EXPECT_TRUE(store.WriteDefault(kCU, "Software\\ATARI_VELTOR", ""));
    EXPECT_TRUE(store.WriteDefault(kCU, "Software\\ATARI_VELTOR\\SolidDelete", "1"));
    EXPECT_TRUE(store.WriteDefault(kCR, "ATARI_VELTOR\\shell\\open\\command", "/a b/veltor \"%1\""));
    EXPECT_TRUE(store.WriteDefault(kCR, "odd\tkey", odd));
  }
  FileSettingsStore again(folder);
  EXPECT_EQ(again.ReadDefault(kCU, "Software\\ATARI_VELTOR"), "");
  EXPECT_EQ(again.ReadDefault(kCU, "Software\\ATARI_VELTOR\\SolidDelete"), "1");
  EXPECT_EQ(again.ReadDefault(kCR, "ATARI_VELTOR\\shell\\open\\command"), "/a b/veltor \"%1\"");
  EXPECT_EQ(again.ReadDefault(kCR, "odd\tkey"), odd);
  EXPECT_FALSE(again.KeyExists(kCR, "Software\\ATARI_VELTOR")) << "roots are apart";

  EXPECT_FALSE(again.DeleteKey(kCU, "Software\\ATARI_VELTOR")) << "has a subkey";
  EXPECT_TRUE(again.DeleteKey(kCU, "Software\\ATARI_VELTOR\\SolidDelete"));
  EXPECT_TRUE(again.DeleteKey(kCU, "Software\\ATARI_VELTOR"));
  EXPECT_FALSE(again.DeleteKey(kCU, "Software\\ATARI_VELTOR")) << "already gone";
  EXPECT_FALSE(FileSettingsStore(folder).KeyExists(kCU, "Software\\ATARI_VELTOR"));

  // Atomic writes leave only the store itself behind, private to the user.
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings"});
  struct stat st;
  ASSERT_EQ(::stat(again.FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FileSettingsStore, TwoStoresSeeEachOthersChanges) {
  TempDir dir;
  FileSettingsStore a(dir.path()), b(dir.path());
  ASSERT_TRUE(a.WriteDefault(kCU, "K1", "one"));
  ASSERT_TRUE(b.WriteDefault(kCU, "K2", "two"));
  EXPECT_EQ(a.ReadDefault(kCU, "K2"), "two");
  EXPECT_EQ(b.ReadDefault(kCU, "K1"), "one");
}

TEST(FileSettingsStore, ADamagedFileCountsAsEmpty) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"too few fields", "HKCU\tS\tSoftware\\\\ATARI_VELTOR\\\\SolidDelete\n"},
      {"too many fields", "HKCU\tS\tK\t1\textra\n"},
      {"unknown root", "HKLM\tS\tK\t1\n"},
      {"unknown kind", "HKCU\tD\tK\t1\n"},
      {"non-string with text", "HKCU\tN\tK\t1\n"},
      {"empty key", "HKCU\tS\t\t1\n"},
      {"bad escape", "HKCU\tS\tK\t\\q\n"},
      {"cut escape", "HKCU\tS\tK\t\\x4\n"},
      {"lone backslash", "HKCU\tS\tK\t\\\n"},
      {"raw control byte", "HKCU\tS\tK\t1\x01\n"},
      {"a good line then a bad one", "HKCU\tS\tK\t1\ngarbage\n"},
      {"binary", std::string("\0\xFF\x7F\n\n", 5)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::ofstream(dir.File("settings"), std::ios::binary) << c.text;
    FileSettingsStore store(dir.path());
    EXPECT_FALSE(store.KeyExists(kCU, "K")) << c.name;
    EXPECT_FALSE(store.ReadDefault(kCU, "K")) << c.name;
    MemorySettingsStore parsed;
    EXPECT_FALSE(ParseSettings(c.text, parsed)) << c.name;
    EXPECT_TRUE(parsed.Keys().empty()) << c.name;
  }
  // The control rows are sound: comments, blank lines, a last line without
  // LF, a non-string value.
  MemorySettingsStore parsed;
  ASSERT_TRUE(ParseSettings("# c\n\nHKCU\tN\tK\t\nHKCR\tS\t.ATR\tATARI_VELTOR", parsed));
  EXPECT_TRUE(parsed.KeyExists(kCU, "K"));
  EXPECT_FALSE(parsed.ReadDefault(kCU, "K"));
  EXPECT_EQ(parsed.ReadDefault(kCR, ".ATR"), "ATARI_VELTOR");
}

TEST(FileSettingsStore, AnOversizedOrUnreadableFileCountsAsEmpty) {
  TempDir big;
  {
    std::ofstream out(big.File("settings"));
    out << "HKCU\tS\tK\t1\n";
    out << std::string(2 << 20, '#') << "\n";
  }
  EXPECT_FALSE(FileSettingsStore(big.path()).KeyExists(kCU, "K"));

  TempDir notAFile;
  ASSERT_EQ(::mkdir(notAFile.File("settings").c_str(), 0700), 0);
  FileSettingsStore store(notAFile.path());
  EXPECT_FALSE(store.KeyExists(kCU, "K"));
  // Nor can it be replaced: the write fails and leaves no temporary file.
  EXPECT_FALSE(store.WriteDefault(kCU, "K", "1"));
  EXPECT_EQ(FolderEntries(notAFile.path()), std::vector<std::string>{"settings"});
}

TEST(FileSettingsStore, AnUnwritableFolderFailsTheWriteAndKeepsTheStore) {
  TempDir dir;
  std::ofstream(dir.File("plain")) << "a file where the folder should be";
  FileSettingsStore blocked(dir.File("plain/veltor"));
  EXPECT_FALSE(blocked.WriteDefault(kCU, "K", "1"));
  EXPECT_FALSE(blocked.DeleteKey(kCU, "K"));
  EXPECT_FALSE(blocked.KeyExists(kCU, "K"));

  FileSettingsStore noFolder("");
  EXPECT_FALSE(noFolder.WriteDefault(kCU, "K", "1"));
  EXPECT_FALSE(noFolder.KeyExists(kCU, "K"));

  // A read-only folder (also for root: a directory the write cannot enter
  // is one that is not a directory).
  TempDir kept;
  FileSettingsStore store(kept.path());
  ASSERT_TRUE(store.WriteDefault(kCU, "K", "old"));
  ASSERT_EQ(::chmod(kept.path().c_str(), 0500), 0);
  if (::geteuid() != 0) {
    EXPECT_FALSE(store.WriteDefault(kCU, "K", "new"));
    EXPECT_EQ(store.ReadDefault(kCU, "K"), "old");
  }
  ::chmod(kept.path().c_str(), 0700);
  EXPECT_EQ(store.ReadDefault(kCU, "K"), "old");
}

TEST(FileSettingsStore, DefaultFolderFollowsXdgConfigHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  const struct {
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/x/config", "/home/u", "/x/config/veltor"},
      {nullptr, "/home/u", "/home/u/.config/veltor"},
      {"relative", "/home/u", "/home/u/.config/veltor"},
      {"", "/home/u", "/home/u/.config/veltor"},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(FileSettingsStore::DefaultFolder(), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  oldXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace veltor::test
