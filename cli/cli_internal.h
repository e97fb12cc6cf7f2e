// What the commands of veltor-cli share: the parsed command line, the open
// image and the lookups of names the user typed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_platform.h"
#include "cli/options.h"
#include "cli/usage.h"
#include "config/file_types.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/export.h"
#include "fs/dos2/format.h"
#include "fs/file_system.h"

namespace veltor::cli {

struct Session {
  CliPlatform& ui;
  Options& options;
  std::unique_ptr<FileSystem> fs;  // the open volume (Open)
  FileTypeRules fileTypeRules{};  // from veltor.cfg: the icons of ls
  // The current directory as last listed, and how many levels down it lies.
  std::vector<FsEntry> entries{};
  int depth = 0;
  // The DOS 2 family's own state of the open volume, for the commands that
  // work on that family alone so far (extract, pack, vtoc, protect); null
  // on the volumes of other file systems.
  Disk* dos2 = nullptr;
};

// Closes the open image (a no-op when none is open).
void CloseImage(Session& s);
// Lists the current directory again into `s.entries`.
void ListAgain(Session& s);
// The listed entry `index`, or nullptr.
const FsEntry* EntryAt(const Session& s, int index);

// NAME.EXT -> the 11-character Atari name; an error text when it can't be one.
std::string ParseAtariName(const std::string& text, bool capitals, std::string& atariName);
// A name for a new entry (ren's NEWNAME, put --as): as ParseAtariName with
// capitals, and only a name import could make (NewNameProblem).
std::string ParseNewAtariName(const std::string& text, std::string& atariName);
// The Atari name a host file gets: the default, or with --dos-names one DOS
// can open by name, numbered when `taken` holds it. All spaces when the host
// name has nothing for the name part.
std::string NewAtariName(const Options& o, const std::string& hostPath,
                         const std::function<bool(const std::string&)>& taken);
// --dos-names: one line for each name that differs from the default.
void ReportDosName(const std::string& hostPath, const std::string& atariName);

// A JSON string literal: quotes, backslashes, control and non-ASCII bytes
// escaped.
std::string JsonString(const std::string& text);
// "the root directory" or "'A/B/'".
std::string Where(const Session& s);
// The listed entry (not deleted, not hidden) whose stored name is exactly
// `atariName`, or -1.
int FindStoredEntry(Session& s, const std::string& atariName);
// The listed entry the user means by `atariName` (parsed from what was
// typed): its exact stored bytes first, then its text as listed, then both
// again in capitals. -1 when none.
int FindListedEntry(Session& s, const std::string& atariName);
std::string InCapitals(std::string text);

// A NAME as typed: "GAMES/SCORES.TXT" is SCORES.TXT in GAMES.
struct NamePath {
  std::string dir;   // the directory part, "" when none
  std::string name;  // the last element
};
NamePath SplitNamePath(const std::string& text);
// --dir and a NAME's directory part as one path.
std::string JoinDirPath(const std::string& dir, const std::string& more);
// A NAME's directory part joins --dir (GAMES/SCORES.TXT is --dir GAMES
// SCORES.TXT); `name` keeps the last element.
void TakeNameDirectory(Options& o, std::string& name);
// Enters the subdirectories of `dir` (names joined by '/') from the current
// directory; the exit status, the problem reported.
int EnterDirPath(Session& s, const std::string& dir);
// Leaves subdirectories until `depth` levels remain, and lists that one.
void LeaveToDepth(Session& s, int depth);
// The entry's name in messages (AtariNameToDisplay of its listed texts).
std::string DisplayName(const Session& s, int entryIndex);
// The host file name get gives the entry (HostStyleName of its listed texts).
std::string HostName(const Session& s, int entryIndex);
bool IsSubdirectory(const Session& s, int entryIndex);

// What ls --json and info tell of the volume.
struct VolumeSummary {
  std::string container;  // "ATR", "XFD"
  int sectors = 0;        // the sectors the file holds
  std::string dos;        // the file system's name of the volume's kind
  unsigned totalSectors = 0, usedSectors = 0;  // as the status text counts them
  unsigned freeSectors = 0;                    // the volume's free counter
};
// Of the open volume.
VolumeSummary SummarizeVolume(const Session& s);

// True for a done status; otherwise false after its message, when it
// carries one (the DOS 2 family shows its own).
bool Succeeded(Session& s, const Status& status);
// The file `index` out to `hostPath` (kStdoutPath: standard output), as get
// and extract write it: a host file is replaced only once the whole file is
// out; `links` says what a link under the name means.
ExportOutcome ExportEntry(Session& s, int index, const std::string& hostPath, TargetLinks links);
// The host file in under `atariName` (11 characters), after the questions
// of a replace; what it came to, its message shown.
Result ImportEntry(Session& s, const std::string& hostPath, const std::string& atariName);

// Opens options.image (read-only with --read-only) and enters --dir.
int Open(Session& s);
int RequireWritable(Session& s);

// The volume that new and pack make (--format, --sectors, --sector-size,
// --volume-name, the image's kind).
struct NewImage {
  std::string title;  // "DOS 2.0S single density", "SpartaDOS double density"
  int sectors = 0;
  int sectorSize = 0;
  int freeSectors = 0;
  std::vector<uint8_t> bytes;  // the whole image file
};
// nullopt after the problem was reported, with its status in `rc`.
std::optional<NewImage> NewImageLayout(HostEnv& env, const Options& o, int& rc);

// The commands: file_commands.cc, volume_commands.cc, tree_commands.cc.
// A decoded container (a DCM archive) holds a command's changes in memory:
// they are stored once the command is done, whatever its end. Returns `rc`,
// or kFailed (the box shown) when they couldn't be stored.
int StoreChanges(Session& s, int rc);

int CmdLs(Session& s);
int CmdGet(Session& s);
int CmdPut(Session& s);
int CmdRm(Session& s);
int CmdMkdir(Session& s);
int CmdRen(Session& s);
int CmdLock(Session& s);
int CmdUnlock(Session& s);
int CmdVtoc(Session& s);
int CmdProtect(Session& s);
int CmdNew(Session& s);
int CmdConvert(Session& s);
int CmdCheck(Session& s);
int CmdInfo(Session& s);
int CmdExtract(Session& s);
int CmdPack(Session& s);

}  // namespace veltor::cli
