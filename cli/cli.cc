#include "cli/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "cli/scan.h"
#include "image/sector_io.h"

namespace veltor {
namespace cli {

namespace {

struct Command {
  const char* name;
  int (*run)(Session&);
  int flags;  // CommandFlag values it accepts
  // Written first ("veltor-cli check IMAGE"), the command takes the image
  // from this operand.
  int imageOperand;
};

constexpr Command kCommands[] = {
    {"ls", CmdLs, kDirFlag | kJsonFlag, 0},
    {"get", CmdGet, kDirFlag | kTextFlag, 0},
    {"put", CmdPut, kDirFlag | kReplaceFlag | kTextFlag | kAsFlag | kDosNamesFlag, 0},
    {"rm", CmdRm, kDirFlag, 0},
    {"mkdir", CmdMkdir, kDirFlag, 0},
    {"ren", CmdRen, kDirFlag, 0},
    {"lock", CmdLock, kDirFlag, 0},
    {"unlock", CmdUnlock, kDirFlag, 0},
    {"vtoc", CmdVtoc, 0, 0},
    {"protect", CmdProtect, 0, 0},
    {"info", CmdInfo, kDirFlag, 0},
    {"check", CmdCheck, kFixFlag, 0},
    {"new", CmdNew, kFormatFlag | kForceFlag | kContainerFlag, 0},
    {"extract", CmdExtract, kTextFlag, 0},
    {"pack", CmdPack, kFormatFlag | kForceFlag | kTextFlag | kDosNamesFlag, 1},
    {"convert", CmdConvert, kForceFlag, 0},
};

const Command* FindCommand(const std::string& name) {
  for (const Command& c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// A closed standard stream would be taken by the next file opened: the
// image read as standard input, or messages written into it.
bool KeepStandardStreamsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) != fd) {
      return false;
    }
  }
  return true;
}

// What the words of the command line ask for: a command to run on an image,
// or an exit status already (help, version, scan, a usage error).
struct Request {
  std::optional<int> finished;
  const Command* command = nullptr;
  bool commandFirst = false;
};

bool IsHelpWord(const std::string& a) { return a == "--help" || a == "-h"; }

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CommandHelp& h : CommandHelps()) names.push_back(h.name);
  return names;
}

int UnknownCommand(const std::string& word) {
  SetUsageTopic("");
  return UsageOrGuess("unknown command \"" + word + "\"", word, CommandNames());
}

// A word that stands for an image rather than a command: named as an
// image of a container (.atr, .xfd, .dcm, ...), or a path that exists.
bool LooksLikeImage(const std::string& word) {
  struct stat st;
  return LooksLikeImageName(word) || ::stat(word.c_str(), &st) == 0;
}

// veltor-cli help [COMMAND]
int RunHelp(const std::vector<std::string>& args) {
  SetUsageTopic("help");
  if (args.empty()) return ShowCommandList();
  if (args.size() > 1) return Usage("help takes at most one COMMAND");
  if (IsHelpWord(args[0])) return ShowCommandHelp(*FindCommandHelp("help"));
  if (const CommandHelp* help = FindCommandHelp(args[0])) return ShowCommandHelp(*help);
  return UnknownCommand(args[0]);
}

int CommandUsageError(const Options& options, const Command& command, const std::string& bad) {
  if (options.unknownOption.empty()) return Usage(bad);
  return UsageOrGuess(bad, options.unknownOption, OptionNames(command.flags));
}

// The global options before the command; the index of the first other
// word, or the exit status of --help, --version or an unknown option.
std::optional<int> ReadGlobalOptions(int argc, const char* const* argv, Options& options, int& i) {
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (IsHelpWord(a)) return ShowHelp();
    if (a == "--version") {
      std::fputs("veltor-cli " VELTOR_VERSION "\n", stdout);
      return kDone;
    }
    if (TakeGlobalOption(a, options)) continue;
    if (a.size() > 1 && a[0] == '-') {
      std::vector<std::string> known = OptionNames(0);
      known.emplace_back("--version");
      return UsageOrGuess("unknown option " + a, a, known);
    }
    break;
  }
  return std::nullopt;
}

// IMAGE COMMAND or COMMAND IMAGE from argv[i]: a command name comes first
// whenever it is one (an image of that name is given as ./NAME). A command
// mistyped before its image ("lss disk.atr") is the word that is no image.
Request ReadCommandWord(int argc, const char* const* argv, Options& options, int& i) {
  Request r;
  r.command = FindCommand(argv[i]);
  r.commandFirst = r.command != nullptr;
  if (r.commandFirst) {
    options.command = argv[i++];
    return r;
  }
  const bool imageNext = i + 1 < argc && !FindCommand(argv[i + 1]) && LooksLikeImage(argv[i + 1]);
  if (!LooksLikeImage(argv[i]) && (i + 1 >= argc || imageNext)) return {UnknownCommand(argv[i])};
  options.image = argv[i++];
  if (i >= argc) return {Usage("missing COMMAND after " + options.image)};
  options.command = argv[i++];
  if (options.command == "help") return {RunHelp({argv + i, argv + argc})};
  r.command = FindCommand(options.command);
  return r;
}

Request ReadCommandLine(int argc, const char* const* argv, Options& options) {
  SetUsageTopic("");
  int i = 1;
  if (const std::optional<int> done = ReadGlobalOptions(argc, argv, options, i)) return {done};
  if (i >= argc) return {Usage("missing IMAGE")};
  const std::vector<std::string> rest(argv + i + 1, argv + argc);
  if (std::strcmp(argv[i], "help") == 0) return {RunHelp(rest)};
  // scan takes paths of images and folders, not one image.
  if (std::strcmp(argv[i], "scan") == 0) {
    SetUsageTopic("scan");
    if (std::any_of(rest.begin(), rest.end(), IsHelpWord)) {
      return {ShowCommandHelp(*FindCommandHelp("scan"))};
    }
    return {RunScan(DefaultPosixEnv(), rest)};
  }
  Request r = ReadCommandWord(argc, argv, options, i);
  if (r.finished) return r;
  if (r.command) SetUsageTopic(options.command);
  for (; i < argc; ++i) {
    if (IsHelpWord(argv[i])) {
      const CommandHelp* help = r.command ? FindCommandHelp(options.command) : nullptr;
      return {help ? ShowCommandHelp(*help) : ShowHelp()};
    }
    options.args.emplace_back(argv[i]);
  }
  if (!r.command) return {UnknownCommand(options.command)};
  if (const std::string bad = ParseCommandArgs(options, r.command->flags); !bad.empty()) {
    return {CommandUsageError(options, *r.command, bad)};
  }
  if (r.commandFirst) {
    auto& ops = options.operands;
    const size_t at = static_cast<size_t>(r.command->imageOperand);
    if (ops.size() <= at) return {Usage(options.command + ": missing IMAGE")};
    options.image = ops[at];
    ops.erase(ops.begin() + r.command->imageOperand);
  }
  return r;
}

}  // namespace

int StoreChanges(Session& s, int rc) {
  if (!s.fs || !s.fs->Device().imageFile) return rc;
  const Status stored = CommitChanges(s.fs->Device());
  if (stored.ok()) return rc;
  ShowStatus(s.ui, stored);
  return kFailed;
}

int RunCli(int argc, const char* const* argv) {
  if (!KeepStandardStreamsOpen()) return kFailed;
  Options options;
  const Request request = ReadCommandLine(argc, argv, options);
  if (request.finished) return *request.finished;
  CliPlatform ui(argc, argv);
  ui.yes = options.yes;
  Session session{ui, options, {}};
  const int rc = StoreChanges(session, request.command->run(session));
  CloseImage(session);
  std::fflush(stdout);
  return rc;
}

}  // namespace cli

int RunCli(int argc, const char* const* argv) { return cli::RunCli(argc, argv); }

}  // namespace veltor