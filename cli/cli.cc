#include "cli/cli.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_platform.h"
#include "image/volume.h"

namespace veltor {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: veltor-cli [--solid] [--read-only] [--yes] IMAGE COMMAND [ARGS]\n"
    "\n"
    "IMAGE is an Atari disk image (.atr or .xfd). Commands:\n"
    "  vtoc                           show the VTOC dump\n"
    "  protect on|off                 switch the ATR write-protect flag\n"
    "\n"
    "Options:\n"
    "  --solid       delete solidly: zero the freed sectors, compact the directory\n"
    "  --read-only   open the image read-only; changing commands then fail\n"
    "  --yes         answer Yes/OK to every question (otherwise: change nothing)\n"
    "  --help        show this text\n"
    "\n"
    "Exit status: 0 done, 1 the operation failed, 2 usage error.\n";

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "veltor-cli: %s\n", problem);
  std::fputs(kUsageText, stderr);
  return kUsage;
}

struct Options {
  bool solid = false;
  bool readOnly = false;
  bool yes = false;
  std::string image;
  std::string command;
  std::vector<std::string> args;
};

struct Session {
  CliPlatform& ui;
  Options& options;
  VolumeState vs;
};

void Open(Session& s) {
  s.vs.platform = &s.ui;
  s.vs.imagePath = s.options.image;
  DetectImageKind(s.vs, s.vs.imagePath);
  ResetVolumeState(s.vs);
  OpenImage(s.vs, s.options.readOnly);
}

int CmdVtoc(Session& s) {
  if (!s.options.args.empty()) return Usage("vtoc takes no arguments");
  Open(s);
  std::fputs(VtocDumpText(s.vs).c_str(), stdout);
  std::fputc('\n', stdout);
  return kDone;
}

int CmdProtect(Session& s) {
  if (s.options.args.size() != 1 || (s.options.args[0] != "on" && s.options.args[0] != "off")) {
    return Usage("protect takes one argument: on or off");
  }
  const bool wanted = s.options.args[0] == "on";
  Open(s);
  if (s.vs.imageKind != kKindAtr) {
    std::fprintf(stderr, "veltor-cli: only ATR images carry a write-protect flag\n");
    return kFailed;
  }
  if (s.vs.readOnly) {
    std::fprintf(stderr, "veltor-cli: the image is open read-only; the flag can't be switched\n");
    return kFailed;
  }
  if (s.vs.writeProtected == wanted) {
    std::printf("write protection is already %s\n", wanted ? "on" : "off");
    return kDone;
  }
  ToggleWriteProtect(s.vs);
  if (s.ui.declinedQuestions > 0) {
    std::fprintf(stderr, "veltor-cli: not changed (confirm with --yes)\n");
    return kFailed;
  }
  if (s.ui.errorBoxes > 0 || s.vs.writeProtected != wanted) return kFailed;
  std::printf("write protection is %s\n", wanted ? "on" : "off");
  return kDone;
}

struct Command {
  const char* name;
  int (*run)(Session&);
};

constexpr Command kCommands[] = {
    {"vtoc", CmdVtoc},
    {"protect", CmdProtect},
};

}  // namespace

int RunCli(int argc, const char* const* argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsageText, stdout);
      return kDone;
    }
    if (a == "--solid") {
      options.solid = true;
    } else if (a == "--read-only") {
      options.readOnly = true;
    } else if (a == "--yes") {
      options.yes = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return Usage(("unknown option " + a).c_str());
    } else {
      break;
    }
  }
  if (i >= argc) return Usage("missing IMAGE");
  options.image = argv[i++];
  if (i >= argc) return Usage("missing COMMAND");
  options.command = argv[i++];
  for (; i < argc; ++i) options.args.emplace_back(argv[i]);

  for (const Command& c : kCommands) {
    if (options.command == c.name) {
      CliPlatform ui(argc, argv);
      ui.yes = options.yes;
      Session session{ui, options, {}};
      const int rc = c.run(session);
      CloseImage(session.vs);
      return rc;
    }
  }
  return Usage(("unknown command " + options.command).c_str());
}

}  // namespace veltor
