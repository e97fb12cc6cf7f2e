#include "platform/desktop_association.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/posix_platform.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// What a command prints, its last line break dropped.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Every file below `folder`, recursively.
void Walk(const std::string& folder, const std::function<void(const std::string&)>& visit) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Walk(path, visit);
    } else {
      visit(path);
    }
  }
  ::closedir(d);
}

TEST(DesktopAssociation, RegisterAndUnregisterWithTheDesktopsOwnTools) {
  TempDir dir;
  const std::string data = dir.File("data"), config = dir.File("config");
  ScopedEnv env;
  env.Set("HOME", dir.File("home"));
  env.Set("XDG_DATA_HOME", data);
  env.Set("XDG_CONFIG_HOME", config);
  // The system's folders of its own: an installed package's registration
  // there is none of this test's.
  env.Set("XDG_DATA_DIRS", dir.File("system-data"));
  env.Set("XDG_CONFIG_DIRS", dir.File("system-config"));
  // The desktop whose tools answer the file-type query from the MIME
  // database (the generic one asks `file`, which knows only content).
  env.Set("XDG_CURRENT_DESKTOP", "GNOME");
  const std::string program = "/opt/my tools/veltor";
  // An ATR image and an XFD one (no header; known by its name).
  std::vector<uint8_t> atr = BuildFormattedImage(StandardFixtures()[0]);
  WriteHostFile(dir.File("disk.atr"), atr);
  WriteHostFile(dir.File("DISK.XFD"), std::vector<uint8_t>(atr.begin() + 16, atr.end()));

  XdgAssociation association;
  ASSERT_EQ(association.DataHome(), data);
  AssociationState state = association.Query(program);
  EXPECT_FALSE(state.ours);
  EXPECT_FALSE(state.inPlace);
  EXPECT_EQ(state.text, "Not registered yet. Register to use:\n" + program);

  ASSERT_TRUE(association.Register(program));
  EXPECT_EQ(Output("xdg-mime query filetype '" + dir.File("disk.atr") + "'"), kImageMimeType);
  EXPECT_EQ(Output("xdg-mime query filetype '" + dir.File("DISK.XFD") + "'"), kImageMimeType);
  EXPECT_EQ(Output("xdg-mime query default " + std::string(kImageMimeType)), kDesktopEntryName);
  const std::string entry = data + "/applications/" + kDesktopEntryName;
  EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0);
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const std::string n = std::to_string(size);
    const std::string icon = data + "/icons/hicolor/" + n + "x" + n + "/apps/veltor.png";
    EXPECT_EQ(Output("identify -format %wx%h '" + icon + "'"), n + "x" + n) << icon;
  }
  state = association.Query(program);
  EXPECT_TRUE(state.ours);
  EXPECT_TRUE(state.inPlace);
  EXPECT_EQ(state.text, ".atr and .xfd open with this program:\n" + program);
  // Another copy of the program sees the registration as not its own.
  state = association.Query("/usr/bin/veltor");
  EXPECT_TRUE(state.ours);
  EXPECT_FALSE(state.inPlace);
  EXPECT_EQ(state.text, "Registered for another copy:\n" + program);

  ASSERT_TRUE(association.Unregister());
  EXPECT_EQ(Output("xdg-mime query default " + std::string(kImageMimeType)), "");
  EXPECT_NE(Output("xdg-mime query filetype '" + dir.File("DISK.XFD") + "'"), kImageMimeType);
  // Nothing of ours is left: no file of our name, none that names our type.
  for (const std::string& root : {data, config}) {
    Walk(root, [&](const std::string& path) {
      EXPECT_EQ(path.substr(root.size()).find("veltor"), std::string::npos) << path;
      std::string text;
      ASSERT_TRUE(ReadWholeFile(DefaultPosixEnv(), path, text, 64 << 20)) << path;
      EXPECT_EQ(text.find(kImageMimeType), std::string::npos) << path;
    });
  }
  state = association.Query(program);
  EXPECT_FALSE(state.ours);
}

TEST(DesktopAssociation, ExecArgumentsSurviveQuotingAndTheEntryNamesTheProgram) {
  struct Row {
    const char* path;
    const char* exec;
  } rows[] = {
      {"/usr/bin/veltor", "/usr/bin/veltor"},
      {"/opt/my tools/veltor", "\"/opt/my tools/veltor\""},
      {"/a\"b$c`d\\e", "\"/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\""},
      {"/100%/veltor", "\"/100%%/veltor\""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DesktopExecArgument(r.path), r.exec) << r.path;
    TempDir dir;
    XdgAssociation a(dir.File("data"), dir.File("config"));
    ASSERT_TRUE(MakeFolders(DefaultPosixEnv(), dir.File("data") + "/applications"));
    ASSERT_TRUE(ReplaceFile(DefaultPosixEnv(), dir.File("data") + "/applications/veltor.desktop",
                            DesktopEntryText(r.path)));
    EXPECT_EQ(a.Query(r.path).text, "Registered in part. Register again to use:\n" +
                                        std::string(r.path))
        << r.path << ": the entry names this program";
  }
}

// A file with its folders, as the fixtures of the next test lay them out.
void PutFile(const std::string& path, const std::string& text) {
  ASSERT_TRUE(MakeFolders(DefaultPosixEnv(), path.substr(0, path.rfind('/')))) << path;
  ASSERT_TRUE(ReplaceFile(DefaultPosixEnv(), path, text)) << path;
}

TEST(DesktopAssociation, AnAssociationInstalledForAllUsersCounts) {
  // The shared data folders hold what a package installed: our entry (for
  // `Exec`), with or without the MIME package; maybe another handler is the
  // type's default for all users, maybe the user registered a copy of
  // their own. The program found in PATH is a link to the real one.
  struct Row {
    const char* name;
    const char* exec;  // the shared entry's program
    bool sharedPackage;
    const char* sharedDefault;  // the default in XDG_CONFIG_DIRS, or null
    const char* userProgram;    // the user's own registration, or null
    bool inPlace;
    bool ours;
    const char* text;  // with @ for the program's real path
  } rows[] = {
      {"installed for this program", "veltor", true, nullptr, nullptr, true, false,
       ".atr and .xfd open with this program, installed for all users:\n@"},
      {"installed by its full path", "@", true, nullptr, nullptr, true, false,
       ".atr and .xfd open with this program, installed for all users:\n@"},
      {"installed for another copy", "/opt/other/veltor", true, nullptr, nullptr, false, false,
       "Installed for all users for another copy:\n/opt/other/veltor"},
      {"no MIME package", "veltor", false, nullptr, nullptr, false, false,
       "Not registered yet. Register to use:\n@"},
      {"another default handler", "veltor", true, "other.desktop", nullptr, false, false,
       "Not registered yet. Register to use:\n@"},
      {"the user's own registration first", "veltor", true, nullptr, "/home/me/veltor", false, true,
       "Registered for another copy:\n/home/me/veltor"},
  };
  for (const Row& r : rows) {
    TempDir dir;
    const std::string program = dir.File("opt/veltor");
    const auto fill = [&](std::string text) {
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, program);
      return text;
    };
    PutFile(program, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ASSERT_TRUE(MakeFolders(DefaultPosixEnv(), dir.File("bin")));
    ASSERT_EQ(::symlink("../opt/veltor", dir.File("bin/veltor").c_str()), 0);
    ASSERT_TRUE(MakeFolders(DefaultPosixEnv(), dir.File("etc/xdg")));
    // The second shared folder holds the package; the first is empty.
    const std::string shared = dir.File("usr/share");
    PutFile(shared + "/applications/" + kDesktopEntryName, DesktopEntryText(fill(r.exec)));
    if (r.sharedPackage) PutFile(shared + "/mime/packages/veltor.xml", MimePackageXml());
    if (r.sharedDefault) {
      PutFile(shared + "/applications/" + r.sharedDefault, DesktopEntryText("/opt/else/run"));
      PutFile(dir.File("etc/xdg/mimeapps.list"), std::string("[Default Applications]\n") +
                                                      kImageMimeType + "=" + r.sharedDefault +
                                                      "\n");
    }
    const std::string data = dir.File("data"), config = dir.File("config");
    if (r.userProgram) {
      PutFile(data + "/applications/" + kDesktopEntryName, DesktopEntryText(r.userProgram));
      PutFile(data + "/mime/packages/veltor.xml", MimePackageXml());
      PutFile(config + "/mimeapps.list", std::string("[Default Applications]\n") +
                                             kImageMimeType + "=" + kDesktopEntryName + "\n");
    }
    ScopedEnv env;
    env.Set("HOME", dir.File("home"));
    env.Set("XDG_DATA_HOME", data);
    env.Set("XDG_CONFIG_HOME", config);
    env.Set("XDG_DATA_DIRS", dir.File("usr/local/share") + ":" + shared);
    env.Set("XDG_CONFIG_DIRS", dir.File("etc/xdg"));
    env.Set("XDG_CURRENT_DESKTOP", "GNOME");
    env.Set("PATH", dir.File("bin") + ":" + std::getenv("PATH"));

    const AssociationState state = XdgAssociation().Query(program);
    EXPECT_EQ(state.inPlace, r.inPlace) << r.name;
    EXPECT_EQ(state.ours, r.ours) << r.name;
    EXPECT_EQ(state.text, fill(r.text)) << r.name;
  }
}

TEST(DesktopAssociation, TheInstalledFilesAreTheOnesRegisterWrites) {
  // The package installs res/veltor.desktop (the program found in PATH) and
  // res/veltor.xml; Register writes the same for the user.
  std::string entry, package;
  ASSERT_TRUE(ReadWholeFile(DefaultPosixEnv(), VELTOR_SOURCE_DIR "/res/veltor.desktop", entry));
  ASSERT_TRUE(ReadWholeFile(DefaultPosixEnv(), VELTOR_SOURCE_DIR "/res/veltor.xml", package));
  EXPECT_EQ(entry, DesktopEntryText("veltor"));
  EXPECT_EQ(package, MimePackageXml());
}

}  // namespace
}  // namespace veltor::test
