// veltor.cfg: Atari extensions -> file types (list icons) and file actions.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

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

// Reads programDir + "veltor.cfg" into `rules`; both failures end the
// program through FatalError.
void LoadFileTypeConfig(Platform& ui, const std::string& programDir, FileTypeRules& rules);
// Parses the bytes of a configuration file (the work of LoadFileTypeConfig
// after the file is read).
void ParseFileTypeConfig(Platform& ui, const std::string& bytes, FileTypeRules& rules);
const FileTypeRule* LookupFileType(const FileTypeRules& rules, const std::string& ext);
int GetFileTypeNumber(const FileTypeRules& rules, const std::string& ext);

}  // namespace veltor
