// veltor.cfg: Atari extensions -> file types (list icons) and file actions.
#pragma once

#include <string>
#include <vector>

#include "platform/host_env.h"
#include "platform/status.h"

namespace veltor {

struct FileTypeRule {
  int typeNumber = 0;            // 1-10, from the tag
  std::string extensionList;     // ",COM,EXE,"
  std::string tempNameTemplate;  // empty: the rule has no action
  std::string commandTemplate;   // empty: the host's handler opens the copy
  bool operator==(const FileTypeRule&) const = default;
};

// In file order; the first matching rule wins.
using FileTypeRules = std::vector<FileTypeRule>;

// Reads programDir + "veltor.cfg" into `rules`. A file that can't be read,
// or a line of an unknown tag, is a failure that ends the run
// (Status::Fatal): the front end shows it.
Status LoadFileTypeConfig(HostEnv& env, const std::string& programDir, FileTypeRules& rules);
// Parses the bytes of a configuration file (the work of LoadFileTypeConfig
// after the file is read).
Status ParseFileTypeConfig(const std::string& bytes, FileTypeRules& rules);
const FileTypeRule* LookupFileType(const FileTypeRules& rules, const std::string& ext);
int GetFileTypeNumber(const FileTypeRules& rules, const std::string& ext);

}  // namespace veltor
