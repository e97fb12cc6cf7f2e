// Host file names made from Atari names.
#include "config/file_actions.h"

namespace veltor {

std::string SafeHostName(const std::string& name) {
  if (name == "." || name == "..") return std::string(name.size(), '_');
  std::string safe = name;
  for (char& c : safe) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return safe;
}

std::string TempCandidateName(int attempt, const std::string& nameText,
                              const std::string& extText) {
  std::string name = kTempFilePrefix;
  if (attempt >= 2) name += std::to_string(attempt);
  name += "_" + nameText + "." + extText;
  return SafeHostName(name);
}

std::string ReplaceDollar(const std::string& text, const std::string& replacement) {
  std::string out;
  for (const char c : text) {
    if (c == '$') {
      out += replacement;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace veltor
