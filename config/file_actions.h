// File actions: an Atari file is exported to a fresh temporary file on the
// host and handed to an outside program (or the host's handler).
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "config/file_types.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/listing.h"
#include "platform/platform.h"

namespace veltor {

inline constexpr char kTempFilePrefix[] = "VELTOR_TEMPFILE";
// Attempts at a free temporary name before giving up.
inline constexpr int kMaxTempAttempts = 1000;

// A host file name built from Atari text that stays one name inside its
// folder: '/', '\\' and NUL become '_', and so does every character of the
// names "." and "..".
std::string SafeHostName(const std::string& name);

// Host file names of entries. Their bytes are what earlier runs wrote and
// scripts look for, so they keep their own rules, apart from how messages
// name an entry.
// The host-style name of a row (Export, drag-out, get, the temporary copy):
// name text, '.', extension text, so a file without extension gets a name
// that ends with the dot.
std::string HostStyleName(const std::string& nameText, const std::string& extText);
// The name extract gives the host file or folder of an entry: name text, and
// '.' and extension text only when the extension is not empty.
std::string ExtractHostName(const std::string& nameText, const std::string& extText);

// `name` with " (number)" before its extension (the part from the last dot
// on), or at its end when it has none: "A_B (2).C". Keeps a safe name safe.
std::string NumberedHostName(const std::string& name, int number);

// The host names of one batch of exports into one folder: a name an earlier
// file of the batch took comes back numbered, NAME (2).EXT, NAME (3).EXT...,
// so no file of the batch overwrites another.
class BatchHostNames {
 public:
  std::string Take(const std::string& name);

 private:
  std::set<std::string> taken_;
};

// The temporary name of attempt `attempt` (1, 2, ...) for an entry:
// "VELTOR_TEMPFILE" [attempt when >= 2] "_" name "." ext, made safe.
std::string TempCandidateName(int attempt, const std::string& nameText,
                              const std::string& extText);
// `text` with every '$' replaced by `replacement`.
std::string ReplaceDollar(const std::string& text, const std::string& replacement);

// The temporary file of the last action: its path and the file it named
// when it was made. Removal touches only that file.
struct TempFileRecord {
  std::string& path;
  std::optional<FileIdentity>& identity;
};

// Removes the last temporary file when it is still the file that was made;
// "Error: Temporary file '%s' cannot be removed." when deletion fails.
void RemoveTempFile(Platform& ui, TempFileRecord last);

// Exports the entry's file to a new temporary file made from the rule's
// template and opens it with the rule's program (every '$' of the command
// template is `programDir`) or the host's handler.
void RunFileAction(Disk& disk, const std::string& programDir, TempFileRecord last,
                   const ListedEntry& entry, const FileTypeRule& rule);
// The same for an entry of any file system: `exportTo` copies the entry's
// file into the path given (a new, empty file) and says whether it did.
void RunFileAction(Platform& ui, const std::string& programDir, TempFileRecord last,
                   const std::string& nameText, const std::string& extText,
                   const FileTypeRule& rule,
                   const std::function<bool(const std::string& path)>& exportTo);

}  // namespace veltor
