// The one option parser of veltor-cli's commands.
#include "cli/options.h"

#include <cstdlib>

namespace veltor::cli {

// Matches whole arguments only and leaves `o` alone on false, so ParseCommandArgs can go on to the
// command's own options.
bool TakeGlobalOption(const std::string& a, Options& o) {
  if (a == "--solid") {
    o.solid = true;
  } else if (a == "--read-only") {
    o.readOnly = true;
  } else if (a == "--yes") {
    o.yes = true;
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> OptionNames(int allowed) {
  // Name slots a row doesn't fill are null, which the inner loop below skips. With `allowed` 3
  // (kDirFlag | kJsonFlag) the result is the four names for every command, then --dir and --json.
  static const struct {
    int flag;
    const char* names[4];
  } kOptions[] = {
      {kDirFlag, {"--dir"}},        {kJsonFlag, {"--json"}},
      {kReplaceFlag, {"--replace"}}, {kTextFlag, {"--text"}},
      {kFormatFlag, {"--format", "--sectors", "--sector-size", "--volume-name"}},
      {kForceFlag, {"--force"}},
      {kFixFlag, {"--fix"}},        {kAsFlag, {"--as"}},
      {kDosNamesFlag, {"--dos-names"}}, {kContainerFlag, {"--container"}},
  };
  std::vector<std::string> names = {"--solid", "--read-only", "--yes", "--help"};
  for (const auto& o : kOptions) {
    if (!(allowed & o.flag)) continue;
    for (const char* name : o.names) {
      if (name) names.emplace_back(name);
    }
  }
  return names;
}

bool TakeValueOption(const std::vector<std::string>& args, size_t& i, const std::string& name,
                     std::string& value, std::string& error) {
  const std::string& a = args[i];
  if (a == name) {
    // With no argument left, i ends at args.size(), which also ends the caller's loop; `value`
    // keeps what it held.
    if (++i == args.size()) {
      error = name + " needs a value";
    } else {
      value = args[i];
    }
    return true;
  }
  // The "=" is part of the match, so "--sectors=720" isn't taken for --sector. "--dir=" gives an
  // empty value and no error, and i stays put.
  if (a.rfind(name + "=", 0) == 0) {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

std::string ParseCommandArgs(Options& o, int allowed) {
  bool optionsEnded = false;
  std::string error, sectors, sectorSize, volumeName, asText;
  for (size_t i = 0; i < o.args.size() && error.empty(); ++i) {
    const std::string& a = o.args[i];
    // An empty argument and a lone "-" are operands, as is everything after "--", even "--json".
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      o.operands.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (TakeGlobalOption(a, o)) {
    } else if ((allowed & kDirFlag) && TakeValueOption(o.args, i, "--dir", o.dir, error)) {
    } else if ((allowed & kFormatFlag) &&
               TakeValueOption(o.args, i, "--format", o.format, error)) {
    } else if ((allowed & kFormatFlag) && TakeValueOption(o.args, i, "--sectors", sectors, error)) {
      char* end = nullptr;
      const long n = std::strtol(sectors.c_str(), &end, 10);
      // "720x" fails because `end` stops at the x; a number too big for long comes back as
      // LONG_MAX and fails the range check.
      if (sectors.empty() || *end != '\0' || n < 1 || n > 65535) {
        error = "--sectors needs a number from 1 to 65535";
      } else {
        o.sectors = static_cast<int>(n);
      }
    } else if ((allowed & kContainerFlag) &&
               TakeValueOption(o.args, i, "--container", o.container, error)) {
    } else if ((allowed & kFormatFlag) &&
               TakeValueOption(o.args, i, "--sector-size", sectorSize, error)) {
      if (sectorSize == "128" || sectorSize == "256") {
        o.sectorSize = std::stoi(sectorSize);
      } else if (error.empty()) {
        error = "--sector-size is 128 or 256";
      }
    } else if ((allowed & kFormatFlag) &&
               TakeValueOption(o.args, i, "--volume-name", volumeName, error)) {
      // Set even for "--volume-name=", so an empty name differs from no option given.
      o.volumeName = volumeName;
    } else if ((allowed & kAsFlag) && TakeValueOption(o.args, i, "--as", asText, error)) {
      o.as = asText;
    } else if ((allowed & kJsonFlag) && a == "--json") {
      o.json = true;
    } else if ((allowed & kReplaceFlag) && a == "--replace") {
      o.replace = true;
    } else if ((allowed & kTextFlag) && a == "--text") {
      o.text = true;
    } else if ((allowed & kForceFlag) && a == "--force") {
      o.force = true;
    } else if ((allowed & kFixFlag) && a == "--fix") {
      o.fix = true;
    } else if ((allowed & kDosNamesFlag) && a == "--dos-names") {
      o.dosNames = true;
    } else {
      // Also reached by an option that exists but isn't in `allowed`, such as --json without
      // kJsonFlag. Other errors leave unknownOption empty, so the caller can tell them apart.
      o.unknownOption = a;
      return o.command + ": unknown option " + a;
    }
  }
  // Empty when everything was accepted; after an error, options and operands read before it remain
  // in `o`.
  return error;
}

}  // namespace veltor::cli
