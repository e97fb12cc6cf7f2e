/*
 * Registers the program with the desktop as the handler of Atari disk images, reports how things
 * stand and takes the registration back. Register writes a MIME package, a desktop entry and icons
 * below the data folder, then runs the desktop's tools to rebuild their caches and set the
 * default. Query compares those files, the program named in the entry and the default that
 * xdg-mime reports; it turns to the shared data folders when the user's own hold neither package
 * nor entry. Unregister removes the files before it rebuilds the caches. DesktopExecArgument and
 * EntryProgramOf are inverses and have to change together.
 */
#include "platform/desktop_association.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/posix_io.h"
#include "platform/posix_platform.h"

// Passed on to the tools, which find the user's folders through the same HOME and XDG variables.
extern char** environ;

namespace veltor {

namespace {

// This association is itself a piece of the host environment (what
// HostEnv::DesktopAssociation hands out): it runs the desktop's tools and
// removes its own files directly, and its whole files go through the
// process's POSIX environment.
HostEnv& Env() { return DefaultPosixEnv(); }

// Both the user's package path and the search of the shared folders use this name, so an installed
// package has to carry it too.
constexpr char kPackageName[] = "veltor.xml";
constexpr char kIconName[] = "veltor.png";

// A relative value counts as unset, here and for HOME. The empty result means that no folder is
// known, and Register and Unregister then refuse to start.
std::string EnvOr(const char* name, const char* homeRelative) {
  if (const char* v = std::getenv(name); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return std::string();
  return std::string(home) + homeRelative;
}

// Runs `args` (looked up in PATH, no shell) and waits for it; its standard
// output goes to `out` when given, its error output is dropped. True when
// it ran and ended with status 0.
bool RunTool(std::vector<std::string> args, std::string* out = nullptr) {
  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps both original ends out of the child; only the copy made on descriptor 1
  // survives there.
  if (out && ::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers lead into `args`, the function's own copy, which stays unchanged until the spawn
  // is over.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go before the reading starts: while it is open, read would never
  // report the end of the output.
  if (out) {
    ::close(pipeFds[1]);
    if (rc == 0) {
      char buf[4096];
      for (;;) {
        const ssize_t n = RetryOnEintr([&] { return ::read(pipeFds[0], buf, sizeof buf); });
        if (n <= 0) break;
        // Reading goes on after the text is long enough, or a tool with more to say would block on
        // a full pipe and waitpid would never return.
        if (out->size() < 65536) out->append(buf, static_cast<size_t>(n));
      }
    }
    ::close(pipeFds[0]);
  }
  if (rc != 0) return false;
  int status = 0;
  // Collects the child, so none is left as a zombie. A tool ended by a signal counts as failed,
  // like one with a nonzero status.
  if (RetryOnEintr([&] { return ::waitpid(pid, &status, 0); }) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that is already gone counts as removed, so unregistering twice succeeds.
bool RemoveIfPresent(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Removes `folder` and then its parents up to (not including) `stop`, as
// long as each is empty.
void RemoveEmptyFolders(std::string folder, const std::string& stop) {
  // rmdir refuses a folder that still holds something, which ends the climb and spares other
  // programs' icons. From icons/hicolor/48x48/apps it tries apps, 48x48 and hicolor, and stops at
  // icons.
  while (folder.size() > stop.size() && folder.compare(0, stop.size(), stop) == 0) {
    if (::rmdir(folder.c_str()) != 0) return;
    folder.resize(folder.rfind('/'));
  }
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The program a desktop entry's Exec key starts (its first argument, the
// quoting of DesktopExecArgument undone); empty without an entry.
std::string EntryProgramOf(const std::string& entryPath) {
  std::string text;
  if (!ReadWholeFile(Env(), entryPath, text)) return std::string();
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Exec=", 0) != 0) continue;
    // Undo DesktopExecArgument for the first argument.
    std::string value;
    for (size_t i = 5; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[i + 1] == 'n' ? '\n' : line[i + 1];
        ++i;
      } else {
        value += line[i];
      }
    }
    std::string program;
    if (!value.empty() && value[0] == '"') {
      for (size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
        // Steps over the backslash so that an escaped quote is taken as a character and doesn't
        // end the argument.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        program += value[i];
      }
    } else {
      // An unquoted argument can't contain a space, so the first one separates it from the %f that
      // follows.
      program = value.substr(0, value.find(' '));
    }
    std::string unescaped;
    for (size_t i = 0; i < program.size(); ++i) {
      unescaped += program[i];
      // Skips the second sign of a pair, so %% becomes %.
      if (program[i] == '%' && i + 1 < program.size() && program[i + 1] == '%') ++i;
    }
    return unescaped;
  }
  return std::string();
}

// The folders of the desktop's shared data, as the desktop's tools search
// them: XDG_DATA_DIRS, else /usr/local/share and /usr/share.
std::vector<std::string> SystemDataDirs() {
  // An empty variable counts as unset. The order is kept, as the first folder that holds a file
  // wins.
  const char* value = std::getenv("XDG_DATA_DIRS");
  std::istringstream list(value && *value ? value : "/usr/local/share:/usr/share");
  std::vector<std::string> dirs;
  for (std::string dir; std::getline(list, dir, ':');) {
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
  }
  return dirs;
}

// The first of `dirs` that holds `relative`, as a full path; empty if none.
std::string FirstHolding(const std::vector<std::string>& dirs, const std::string& relative) {
  struct stat st;
  for (const std::string& dir : dirs) {
    const std::string path = dir + "/" + relative;
    // stat follows links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return std::string();
}

// `program` as the desktop starts it: a bare name is looked up in PATH.
std::string ProgramInPath(const std::string& program) {
  // Only a bare name is searched for; a path is already what the desktop would start.
  if (program.empty() || program.find('/') != std::string::npos) return program;
  const char* value = std::getenv("PATH");
  std::istringstream list(value ? value : "");
  for (std::string dir; std::getline(list, dir, ':');) {
    // An empty PATH element stands for the current folder.
    const std::string path = (dir.empty() ? "." : dir) + "/" + program;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  // Found nowhere: the bare name goes back, so the message can still show it.
  return program;
}

// Two names of one program file (the PATH entry may be a link, /bin may be
// /usr/bin).
bool SameProgram(const std::string& a, const std::string& b) {
  // Equal names match even if the file no longer exists; realpath needs both files to be there.
  if (a == b) return true;
  char realA[PATH_MAX], realB[PATH_MAX];
  return ::realpath(a.c_str(), realA) && ::realpath(b.c_str(), realB) &&
         std::strcmp(realA, realB) == 0;
}

}  // namespace

// The magic is compared as a little-endian 16-bit number, so 0x0296 matches the bytes 0x96 0x02.
// XFD has no magic and is known by its glob alone.
std::string MimePackageXml() {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"") +
         kImageMimeType +
         "\">\n"
         "    <comment>Atari disk image</comment>\n"
         "    <glob pattern=\"*.atr\"/>\n"
         "    <glob pattern=\"*.xfd\"/>\n"
         "    <!-- An ATR image begins with the bytes $96 $02. -->\n"
         "    <magic priority=\"50\">\n"
         "      <match type=\"little16\" value=\"0x0296\" offset=\"0\"/>\n"
         "    </magic>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::string DesktopExecArgument(const std::string& path) {
  // The Exec key quotes an argument with reserved characters in double
  // quotes, escaping " ` $ and \ inside; the key's value then escapes each
  // backslash once more.
  bool needsQuotes = path.empty();
  for (const char c : path) {
    if (std::string(" \t\n\"'\\><~|&;$*?#()`%=").find(c) != std::string::npos) needsQuotes = true;
  }
  std::string arg;
  for (const char c : path) {
    if (c == '%') {
      arg += "%%";  // a field code otherwise
    } else if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      arg += '\\';
      arg += c;
    } else {
      arg += c;
    }
  }
  if (needsQuotes) arg = "\"" + arg + "\"";
  std::string value;
  // This pass has to follow the quoting, because it also doubles the backslashes added there. One
  // backslash in the path becomes two in the quoted argument and four in the value.
  for (const char c : arg) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '\n') {
      value += "\\n";
    } else {
      value += c;
    }
  }
  return value;
}

// The %f stays outside the escaped argument, where the desktop replaces it with the file to open;
// inside, its percent sign would be doubled.
std::string DesktopEntryText(const std::string& programPath) {
  return std::string(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=VELTOR\n"
             "GenericName=Atari disk image tool\n"
             "Comment=Look into and change Atari 8-bit disk images (ATR, XFD)\n"
             "Exec=") +
         DesktopExecArgument(programPath) +
         " %f\n"
         "Icon=veltor\n"
         "Terminal=false\n"
         "NoDisplay=false\n"
         "Categories=Utility;Archiving;\n"
         "Keywords=Atari;ATR;XFD;disk image;floppy;DOS;MyDOS;8-bit;\n"
         "MimeType=" +
         kImageMimeType + ";\n";
}

// The environment is read once, here; later changes to the variables don't move the folders of an
// existing object.
XdgAssociation::XdgAssociation()
    : XdgAssociation(EnvOr("XDG_DATA_HOME", "/.local/share"),
                     EnvOr("XDG_CONFIG_HOME", "/.config")) {}

XdgAssociation::XdgAssociation(std::string dataHome, std::string configHome)
    : dataHome_(std::move(dataHome)), configHome_(std::move(configHome)) {}

std::string XdgAssociation::PackagePath() const {
  return dataHome_ + "/mime/packages/" + kPackageName;
}
std::string XdgAssociation::EntryPath() const {
  return dataHome_ + "/applications/" + kDesktopEntryName;
}
// Size 48 gives icons/hicolor/48x48/apps/veltor.png below the data folder.
std::string XdgAssociation::IconPath(int size) const {
  const std::string n = std::to_string(size);
  return dataHome_ + "/icons/hicolor/" + n + "x" + n + "/apps/" + kIconName;
}

std::string XdgAssociation::EntryProgram() const { return EntryProgramOf(EntryPath()); }

// The registration is in place only if package and entry exist, the entry starts this very path
// and the type's default is our entry. Otherwise the first message that fits is chosen, so another
// copy of the program is reported before another handler.
AssociationState XdgAssociation::Query(const std::string& programPath) {
  AssociationState state;
  struct stat st;
  // lstat doesn't follow links, so a dangling link at the path still counts as something of ours.
  const bool package = ::lstat(PackagePath().c_str(), &st) == 0;
  const bool entry = ::lstat(EntryPath().c_str(), &st) == 0;
  std::string handler;
  if (!dataHome_.empty() && RunTool({"xdg-mime", "query", "default", kImageMimeType}, &handler)) {
    // The tool's answer ends with a newline, which would spoil the comparisons below.
    handler = Trim(handler);
  } else {
    handler.clear();
  }
  const std::string program = EntryProgram();
  state.ours = package || entry;
  if (!state.ours && handler == kDesktopEntryName) return SystemWideState(programPath);
  state.inPlace = package && entry && program == programPath && handler == kDesktopEntryName;
  if (state.inPlace) {
    state.text = ".atr and .xfd open with this program:\n" + programPath;
  } else if (!state.ours) {
    state.text = "Not registered yet. Register to use:\n" + programPath;
  } else if (entry && program != programPath) {
    state.text = "Registered for another copy:\n" + program;
  } else if (!handler.empty() && handler != kDesktopEntryName) {
    state.text = "Registered, but .atr and .xfd open with " + handler;
  } else {
    state.text = "Registered in part. Register again to use:\n" + programPath;
  }
  return state;
}

// Nothing of ours in the user's folders, yet the type's default is our
// entry: the package's own files, in the shared data folders.
AssociationState XdgAssociation::SystemWideState(const std::string& programPath) const {
  AssociationState state;
  const std::vector<std::string> dirs = SystemDataDirs();
  const std::string entry = FirstHolding(dirs, std::string("applications/") + kDesktopEntryName);
  const std::string package = FirstHolding(dirs, std::string("mime/packages/") + kPackageName);
  // The entry without the package, or the reverse, isn't a whole installation and is reported as
  // not registered.
  if (entry.empty() || package.empty()) {
    state.text = "Not registered yet. Register to use:\n" + programPath;
    return state;
  }
  // An installed entry may name the program without a folder, while `programPath` may reach it
  // through a link; hence the PATH lookup and the comparison of real paths.
  const std::string program = ProgramInPath(EntryProgramOf(entry));
  state.inPlace = SameProgram(program, programPath);
  state.text = state.inPlace
                   ? ".atr and .xfd open with this program, installed for all users:\n" + programPath
                   : "Installed for all users for another copy:\n" + program;
  return state;
}

// Each step runs only if those before it succeeded, and nothing is rolled back: files already
// written stay, and Query can then report a partial registration. Registering again overwrites
// them.
bool XdgAssociation::Register(const std::string& programPath) {
  if (dataHome_.empty() || configHome_.empty()) return false;
  bool ok = MakeFolders(Env(), dataHome_ + "/mime/packages") &&
            ReplaceFile(Env(), PackagePath(), MimePackageXml()) &&
            MakeFolders(Env(), dataHome_ + "/applications") &&
            ReplaceFile(Env(), EntryPath(), DesktopEntryText(programPath));
  for (const IconPng& icon : ProgramIconPngs()) {
    if (!ok) break;
    const std::string path = IconPath(icon.size);
    const std::string png(reinterpret_cast<const char*>(icon.bytes), icon.length);
    ok = MakeFolders(Env(), FolderOf(path)) && ReplaceFile(Env(), path, png);
  }
  // The database is built from the packages folder, so the package must be written first.
  ok = ok && RunTool({"update-mime-database", dataHome_ + "/mime"});
  // Only the menu's cache: its absence changes nothing that follows.
  if (ok) RunTool({"update-desktop-database", dataHome_ + "/applications"});
  // Last, because it names the desktop entry, which must exist by then; xdg-mime keeps the choice
  // in the configuration folder.
  ok = ok && MakeFolders(Env(), configHome_) &&
       RunTool({"xdg-mime", "default", kDesktopEntryName, kImageMimeType});
  return ok;
}

// Removes the image type's lines from both lists of defaults. A list that can't be read is passed
// over without counting as a failure, and one without such a line isn't rewritten.
bool XdgAssociation::ForgetDefault() {
  bool ok = true;
  for (const std::string& path :
       {configHome_ + "/mimeapps.list", dataHome_ + "/applications/mimeapps.list"}) {
    std::string text;
    if (!ReadWholeFile(Env(), path, text)) continue;
    std::istringstream lines(text);
    std::string kept;
    bool changed = false;
    // The equals sign belongs to the key, so a longer type name that begins the same way isn't
    // matched.
    const std::string key = std::string(kImageMimeType) + "=";
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(key, 0) == 0) {
        changed = true;
        continue;
      }
      kept += line + "\n";
    }
    // `ok` stands last so that an earlier failure doesn't keep this list from being replaced.
    if (changed) ok = ReplaceFile(Env(), path, kept) && ok;
  }
  return ok;
}

// Goes on after a failure to remove as much as it can; the result is true only if every required
// step succeeded. That is why `ok` comes after the call in each line.
bool XdgAssociation::Unregister() {
  if (dataHome_.empty() || configHome_.empty()) return false;
  bool ok = RemoveIfPresent(PackagePath());
  ok = RemoveIfPresent(EntryPath()) && ok;
  for (const IconPng& icon : ProgramIconPngs()) {
    const std::string path = IconPath(icon.size);
    ok = RemoveIfPresent(path) && ok;
    // The icon must be gone first, as only empty folders can be removed.
    RemoveEmptyFolders(FolderOf(path), dataHome_ + "/icons");
  }
  ok = ForgetDefault() && ok;
  struct stat st;
  // Without the folder there is no database to rebuild, and running the tool would only turn a
  // clean removal into a failure.
  if (::stat((dataHome_ + "/mime").c_str(), &st) == 0) {
    ok = RunTool({"update-mime-database", dataHome_ + "/mime"}) && ok;
  }
  if (::stat((dataHome_ + "/applications").c_str(), &st) == 0) {
    // The result is ignored, as in Register: this cache only serves the menu.
    RunTool({"update-desktop-database", dataHome_ + "/applications"});
  }
  return ok;
}

}  // namespace veltor
