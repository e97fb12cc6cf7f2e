// What the commands of veltor-cli share: the parsed command line, the open
// image and the lookups of names the user typed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_platform.h"
#include "dos/disk.h"
#include "image/format.h"

namespace veltor::cli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Both print "veltor-cli: PROBLEM" on stderr and return the status.
int Usage(const std::string& problem);
int Fail(const std::string& problem);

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
  std::vector<std::string> operands;
};

struct Session {
  CliPlatform& ui;
  Options& options;
  Disk disk;
};

// NAME.EXT -> the 11-character Atari name; an error text when it can't be one.
std::string ParseAtariName(const std::string& text, bool capitals, std::string& atariName);
// The Atari name a host file gets: the default, or with --dos-names one DOS
// can open by name, numbered when `taken` holds it. All spaces when the host
// name has nothing for the name part.
std::string NewAtariName(const Options& o, const std::string& hostPath,
                         const std::function<bool(const std::string&)>& taken);
// --dos-names: one line for each name that differs from the default.
void ReportDosName(const std::string& hostPath, const std::string& atariName);

// "--name VALUE" or "--name=VALUE": true when args[i] is that option; the
// value or an error text then lands in `value`/`error` (i moves past VALUE).
bool TakeValueOption(const std::vector<std::string>& args, size_t& i, const std::string& name,
                     std::string& value, std::string& error);
// A JSON string literal: quotes, backslashes, control and non-ASCII bytes
// escaped.
std::string JsonString(const std::string& text);
// "the root directory" or "'A/B/'".
std::string Where(const Disk& disk);
// The listed entry (not deleted, not hidden) named `atariName`, or -1.
int FindListedEntry(Disk& disk, const std::string& atariName);
const DirRow* RowOf(const Disk& disk, int entryIndex);
// "NAME.EXT" as the listing shows it.
std::string DisplayName(const Disk& disk, int entryIndex);
bool IsSubdirectory(const Disk& disk, int entryIndex);

// Opens options.image (read-only with --read-only) and enters --dir.
int Open(Session& s);
int RequireWritable(Session& s);

// The volume that new and pack make (--format, --sectors, the image's
// kind); nullopt after the problem was reported, with its status in `rc`.
std::optional<VolumeLayout> NewImageLayout(HostEnv& env, const Options& o, int& rc);

int CmdNew(Session& s);
int CmdCheck(Session& s);
int CmdInfo(Session& s);
int CmdExtract(Session& s);
int CmdPack(Session& s);

}  // namespace veltor::cli
