// Host file names made from Atari names.
#include "config/file_actions.h"

namespace veltor {

// Works byte by byte, so the length stays the same: "../X" becomes ".._X". A whole name of "." or
// ".." has no separator to replace but still names a folder, so it becomes underscores.
std::string SafeHostName(const std::string& name) {
  if (name == "." || name == "..") return std::string(name.size(), '_');
  std::string safe = name;
  for (char& c : safe) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return safe;
}

std::string HostStyleName(const std::string& nameText, const std::string& extText) {
  return nameText + "." + extText;
}

std::string ExtractHostName(const std::string& nameText, const std::string& extText) {
  return extText.empty() ? nameText : nameText + "." + extText;
}

std::string NumberedHostName(const std::string& name, int number) {
  const std::string suffix = " (" + std::to_string(number) + ")";
  // The number goes before the last dot: "A.TXT" with 2 gives "A (2).TXT". A dot at index 0 counts
  // as none, so ".PRO" gives ".PRO (2)".
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string BatchHostNames::Take(const std::string& name) {
  std::string candidate = name;
  // insert both tests and records a name. Each candidate is built from `name`, so a third "A.TXT"
  // gives "A (3).TXT", not a double suffix.
  for (int number = 2; !taken_.insert(candidate).second; ++number) {
    candidate = NumberedHostName(name, number);
  }
  return candidate;
}

std::string TempCandidateName(int attempt, const std::string& nameText,
                              const std::string& extText) {
  std::string name = kTempFilePrefix;
  if (attempt >= 2) name += std::to_string(attempt);
  name += "_" + HostStyleName(nameText, extText);
  return SafeHostName(name);
}

std::string ReplaceDollar(const std::string& text, const std::string& replacement) {
  std::string out;
  // Inserted text isn't scanned again: a '$' inside `replacement` stays.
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
