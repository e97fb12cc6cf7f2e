#include "platform/file_settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void PutFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The old file as the earlier releases wrote it: solid delete on, a window
// size, the registry-shaped keys beside them.
const std::string kOldFile =
    "# VELTOR settings\n"
    "HKCU\tS\tSoftware\\\\ATARI_VELTOR\t\n"
    "HKCU\tS\tSoftware\\\\ATARI_VELTOR\\\\SolidDelete\t1\n"
    "HKCU\tS\tSoftware\\\\VELTOR\\\\WindowSize\t612 840\n"
    "HKCR\tS\t.ATR\tATARI_VELTOR\n";

// The store follows a link to its file, and a FIFO in its place reads as no
// settings at once instead of waiting for a writer.
TEST(FileSettingsStore, ReadsThroughALinkAndNeverWaitsOnAFifo) {
  TempDir dir;
  const std::string folder = dir.File("veltor");
  {
    FileSettingsStore store(folder);
    ASSERT_TRUE(store.Write("solid-delete", "x"));
  }
  const std::string file = FileSettingsStore(folder).FilePath();
  const std::string moved = dir.File("real-settings");
  ASSERT_EQ(::rename(file.c_str(), moved.c_str()), 0);
  ASSERT_EQ(::symlink(moved.c_str(), file.c_str()), 0);
  EXPECT_EQ(FileSettingsStore(folder).Read("solid-delete"), "x");

  ASSERT_EQ(::unlink(file.c_str()), 0);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(FileSettingsStore(folder).Read("solid-delete"));
}

TEST(FileSettingsStore, RoundTripThroughTheFile) {
  TempDir dir;
  const std::string folder = dir.File("config/veltor");
  // Blanks at the ends and inside, '=', '#', escapes, every control byte
  // kind, bytes above 0x7F.
  const std::string odd = "  a = b # c\tTAB\nnew line\\back\r\x01\x7F \xC3\xA9 ";
  {
    FileSettingsStore store(folder);
    EXPECT_FALSE(store.Read("solid-delete")) << "no file yet";
    EXPECT_TRUE(store.Remove("solid-delete")) << "nothing to drop";
    EXPECT_TRUE(FolderEntries(dir.path()).empty()) << "and nothing written for it";
    EXPECT_TRUE(store.Write("solid-delete", "1"));
    EXPECT_TRUE(store.Write("window-size", "612 840"));
    EXPECT_TRUE(store.Write("empty", ""));
    EXPECT_TRUE(store.Write("odd.value_1", odd));
  }
  FileSettingsStore again(folder);
  EXPECT_EQ(again.Read("solid-delete"), "1");
  EXPECT_EQ(again.Read("window-size"), "612 840");
  EXPECT_EQ(again.Read("empty"), "");
  EXPECT_EQ(again.Read("odd.value_1"), odd);
  EXPECT_EQ(FileText(again.FilePath()),
            "# VELTOR settings: one \"key = value\" a line; # starts a comment.\n"
            "solid-delete = 1\n"
            "window-size = 612 840\n"
            "empty = \n"
            "odd.value_1 = \\x20 a = b # c\\tTAB\\nnew line\\\\back\\r\\x01\\x7F \xC3\xA9\\x20\n");

  EXPECT_TRUE(again.Remove("solid-delete"));
  EXPECT_FALSE(FileSettingsStore(folder).Read("solid-delete"));
  EXPECT_EQ(FileSettingsStore(folder).Read("window-size"), "612 840");

  // Staged writes leave only the store itself behind, private to the user.
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings.conf"});
  struct stat st;
  ASSERT_EQ(::stat(again.FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FileSettingsStore, KeysThatAreNoNamesAreRefused) {
  TempDir dir;
  FileSettingsStore store(dir.path());
  for (const char* bad : {"", "a b", "a=b", "#a", "a\nb", "a\\b", "\xC3\xA9"}) {
    EXPECT_FALSE(store.Write(bad, "1")) << "'" << bad << "'";
    MemorySettingsStore memory;
    EXPECT_FALSE(memory.Write(bad, "1")) << "'" << bad << "'";
  }
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// A hand-edited file: comments and blank lines stay where they were, blanks
// around key and value don't count, the last of two lines of a key counts
// and is the one a write changes.
TEST(FileSettingsStore, AHandEditedFileKeepsItsComments) {
  TempDir dir;
  PutFile(dir.File("settings.conf"),
          "# mine\r\n"
          "\n"
          "  solid-delete=0\n"
          "\twindow-size\t =  640 480  \n"
          "   # indented comment\n"
          "solid-delete = 1");
  FileSettingsStore store(dir.path());
  EXPECT_EQ(store.Read("solid-delete"), "1");
  EXPECT_EQ(store.Read("window-size"), "640 480");
  ASSERT_TRUE(store.Write("solid-delete", "0"));
  ASSERT_TRUE(store.Write("new-one", "x"));
  EXPECT_EQ(FileText(store.FilePath()),
            "# mine\n"
            "\n"
            "window-size = 640 480\n"
            "   # indented comment\n"
            "solid-delete = 0\n"
            "new-one = x\n");
}

TEST(FileSettingsStore, TwoStoresSeeEachOthersChanges) {
  TempDir dir;
  FileSettingsStore a(dir.path()), b(dir.path());
  ASSERT_TRUE(a.Write("k1", "one"));
  ASSERT_TRUE(b.Write("k2", "two"));
  EXPECT_EQ(a.Read("k2"), "two");
  EXPECT_EQ(b.Read("k1"), "one");
}

// A damaged file gives the defaults and is never replaced: a write fails
// and the file keeps every byte.
TEST(FileSettingsStore, ADamagedFileGivesTheDefaultsAndIsKept) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no '='", "solid-delete 1\n"},
      {"no key", " = 1\n"},
      {"blank in the key", "solid delete = 1\n"},
      {"bad escape", "solid-delete = \\q\n"},
      {"cut escape", "solid-delete = \\x4\n"},
      {"lone backslash", "solid-delete = 1\\\n"},
      {"raw control byte", "solid-delete = 1\x01\n"},
      {"a good line then a bad one", "solid-delete = 1\ngarbage\n"},
      {"the old file's format", "HKCU\tS\tsolid-delete\t1\n"},
      {"binary", std::string("\0\xFF\x7F\n\n", 5)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    PutFile(dir.File("settings.conf"), c.text);
    FileSettingsStore store(dir.path());
    EXPECT_FALSE(store.Read("solid-delete")) << c.name;
    EXPECT_FALSE(SettingsText::Parse(c.text)) << c.name;
    EXPECT_FALSE(store.Write("solid-delete", "1")) << c.name;
    EXPECT_FALSE(store.Remove("solid-delete")) << c.name;
    EXPECT_EQ(FileText(store.FilePath()), c.text) << c.name;
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"settings.conf"}) << c.name;
  }
}

TEST(FileSettingsStore, AnOversizedOrUnreadableFileGivesTheDefaultsAndIsKept) {
  TempDir big;
  const std::string bigText = "solid-delete = 1\n" + std::string(2 << 20, '#') + "\n";
  PutFile(big.File("settings.conf"), bigText);
  FileSettingsStore bigStore(big.path());
  EXPECT_FALSE(bigStore.Read("solid-delete"));
  EXPECT_FALSE(bigStore.Write("solid-delete", "0"));
  EXPECT_EQ(FileText(bigStore.FilePath()), bigText);

  TempDir notAFile;
  ASSERT_EQ(::mkdir(notAFile.File("settings.conf").c_str(), 0700), 0);
  FileSettingsStore store(notAFile.path());
  EXPECT_FALSE(store.Read("solid-delete"));
  // Nor can it be replaced: the write fails and leaves no staged file.
  EXPECT_FALSE(store.Write("solid-delete", "1"));
  EXPECT_EQ(FolderEntries(notAFile.path()), std::vector<std::string>{"settings.conf"});

  if (::geteuid() != 0) {  // root reads any file
    TempDir locked;
    PutFile(locked.File("settings.conf"), "solid-delete = 1\n");
    ASSERT_EQ(::chmod(locked.File("settings.conf").c_str(), 0200), 0);
    FileSettingsStore lockedStore(locked.path());
    EXPECT_FALSE(lockedStore.Read("solid-delete"));
    EXPECT_FALSE(lockedStore.Write("window-size", "1 1"));
    ::chmod(locked.File("settings.conf").c_str(), 0600);
    EXPECT_EQ(FileText(lockedStore.FilePath()), "solid-delete = 1\n");
  }
}

TEST(FileSettingsStore, AnUnwritableFolderFailsTheWriteAndKeepsTheStore) {
  TempDir dir;
  PutFile(dir.File("plain"), "a file where the folder should be");
  FileSettingsStore blocked(dir.File("plain/veltor"));
  EXPECT_FALSE(blocked.Write("k", "1"));
  EXPECT_FALSE(blocked.Read("k"));

  FileSettingsStore noFolder("");
  EXPECT_FALSE(noFolder.Write("k", "1"));
  EXPECT_FALSE(noFolder.Read("k"));

  // A read-only folder (also for root: a directory the write cannot enter
  // is one that is not a directory).
  TempDir kept;
  FileSettingsStore store(kept.path());
  ASSERT_TRUE(store.Write("k", "old"));
  ASSERT_EQ(::chmod(kept.path().c_str(), 0500), 0);
  if (::geteuid() != 0) {
    EXPECT_FALSE(store.Write("k", "new"));
    EXPECT_FALSE(store.Remove("k"));
    EXPECT_EQ(store.Read("k"), "old");
  }
  ::chmod(kept.path().c_str(), 0700);
  EXPECT_EQ(store.Read("k"), "old");
}

// The old file is converted on the first read, once: the new file holds its
// settings, the old one is left as it was and is not read again.
TEST(FileSettingsStore, TheOldFileIsConvertedOnceAndKept) {
  TempDir dir;
  PutFile(dir.File("settings"), kOldFile);
  FileSettingsStore store(dir.path());
  EXPECT_EQ(store.Read("solid-delete"), "1");
  EXPECT_EQ(store.Read("window-size"), "612 840");
  EXPECT_EQ(FileText(store.FilePath()),
            "# VELTOR settings: one \"key = value\" a line; # starts a comment.\n"
            "solid-delete = 1\n"
            "window-size = 612 840\n");
  EXPECT_EQ(FileText(store.OldFilePath()), kOldFile);

  // Changes go to the new file only; the old one, changed behind our back,
  // is never read again.
  ASSERT_TRUE(store.Remove("solid-delete"));
  PutFile(dir.File("settings"), "HKCU\tS\tSoftware\\\\VELTOR\\\\WindowSize\t1 1\n");
  EXPECT_FALSE(FileSettingsStore(dir.path()).Read("solid-delete"));
  EXPECT_EQ(FileSettingsStore(dir.path()).Read("window-size"), "612 840");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"settings", "settings.conf"}));
}

// The old file's rules, each broken: its settings are not taken, the
// defaults count, and the old file stays as it was (nothing is written).
TEST(FileSettingsStore, ADamagedOldFileGivesTheDefaultsAndIsKept) {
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
      {"a good line then a bad one", kOldFile + "garbage\n"},
      {"binary", std::string("\0\xFF\x7F\n\n", 5)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    PutFile(dir.File("settings"), c.text);
    FileSettingsStore store(dir.path());
    EXPECT_FALSE(store.Read("solid-delete")) << c.name;
    EXPECT_FALSE(store.Read("window-size")) << c.name;
    EXPECT_FALSE(ConvertOldSettings(c.text)) << c.name;
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"settings"}) << c.name;
    EXPECT_EQ(FileText(store.OldFilePath()), c.text) << c.name;
  }
  // The control rows are sound: comments, blank lines, a last line without
  // LF, a non-string value, keys that hold no setting here.
  const std::optional<SettingsText> converted = ConvertOldSettings(
      "# c\n\nHKCU\tN\tSoftware\\\\ATARI_VELTOR\\\\SolidDelete\t\nHKCR\tS\t.ATR\tATARI_VELTOR\n"
      "HKCU\tS\tSoftware\\\\VELTOR\\\\WindowSize\t1\\t2");
  ASSERT_TRUE(converted);
  EXPECT_FALSE(converted->Get("solid-delete")) << "a value of another type is no setting";
  EXPECT_EQ(converted->Get("window-size"), "1\t2");
}

// When the new file cannot be written, the old file's settings are still
// read, and the conversion is tried again on the next read.
TEST(FileSettingsStore, AFailedConversionLosesNothing) {
  TempDir dir;
  PutFile(dir.File("settings"), kOldFile);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  if (::geteuid() != 0) {
    FileSettingsStore store(dir.path());
    EXPECT_EQ(store.Read("solid-delete"), "1");
    EXPECT_FALSE(store.Write("solid-delete", "0"));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"settings"});
  }
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  EXPECT_EQ(FileText(dir.File("settings")), kOldFile);
  FileSettingsStore store(dir.path());
  EXPECT_EQ(store.Read("window-size"), "612 840");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"settings", "settings.conf"}));
}

// The file's place: $XDG_CONFIG_HOME/veltor when that is absolute, else
// ~/.config/veltor. The variables are set to made-up folders only, and the
// last case writes under a temporary XDG_CONFIG_HOME.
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
  TempDir xdg;
  ::setenv("XDG_CONFIG_HOME", xdg.path().c_str(), 1);
  ::setenv("HOME", "/nonexistent-home", 1);
  FileSettingsStore store(FileSettingsStore::DefaultFolder());
  EXPECT_TRUE(store.Write("solid-delete", "1"));
  EXPECT_NE(FileText(xdg.File("veltor/settings.conf")).find("\nsolid-delete = 1\n"),
            std::string::npos);

  oldXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace veltor::test
