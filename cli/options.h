// The command line of veltor-cli, parsed: the global options, the command,
// its options and operands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace veltor::cli {

struct Options {
  bool solid = false;
  bool readOnly = false;
  bool yes = false;
  std::string image;
  std::string command;
  std::vector<std::string> args;
  // Options of the commands.
  std::string dir;
  bool json = false;
  bool replace = false;
  bool text = false;
  bool force = false;
  bool fix = false;
  bool dosNames = false;
  std::optional<std::string> as;  // put --as NAME.EXT
  std::string format;
  int sectors = 0;
  std::string container;  // new --container dcm
  int sectorSize = 0;                    // --sector-size, 0 when not given
  std::optional<std::string> volumeName;  // --volume-name
  std::vector<std::string> operands;
  // The option ParseCommandArgs refused as unknown, if any.
  std::string unknownOption;
};

// The options a command accepts, or-ed together.
enum CommandFlag {
  kDirFlag = 1,
  kJsonFlag = 2,
  kReplaceFlag = 4,
  kTextFlag = 8,
  kFormatFlag = 16,  // --format, --sectors, --sector-size and --volume-name
  kForceFlag = 32,
  kFixFlag = 64,
  kAsFlag = 128,
  kDosNamesFlag = 256,
  kContainerFlag = 512,  // --container
};

// --solid, --read-only, --yes: accepted everywhere on the command line.
bool TakeGlobalOption(const std::string& a, Options& o);
// "--name VALUE" or "--name=VALUE": true when args[i] is that option; the
// value or an error text then lands in `value`/`error` (i moves past VALUE).
bool TakeValueOption(const std::vector<std::string>& args, size_t& i, const std::string& name,
                     std::string& value, std::string& error);
// The options a command of `allowed` (CommandFlag values) takes, with the
// global ones and --help.
std::vector<std::string> OptionNames(int allowed);
// Splits o.args into the options `allowed` (CommandFlag values) and the
// operands; an error text when something doesn't fit.
std::string ParseCommandArgs(Options& o, int allowed);

}  // namespace veltor::cli
