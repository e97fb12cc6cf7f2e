// The production settings store: the registry-shaped keys in one small text
// file, `settings` in the configuration folder.
//
// File format, one key a line, fields separated by one tab:
//   ROOT <tab> KIND <tab> KEY <tab> VALUE
//   ROOT  "HKCU" or "HKCR"
//   KIND  "S" (string value) or "N" (a value of another type, no text)
// KEY and VALUE escape backslash, tab, CR, LF and every other byte below
// 0x20 as "\\", "\t", "\r", "\n" and "\xHH". Lines starting with '#' are
// comments. A file that breaks these rules in any line, or cannot be read,
// counts as empty: nothing stored means the defaults (solid delete off, no
// association).
#pragma once

#include <string>

#include "platform/posix_platform.h"

namespace veltor {

class FileSettingsStore : public SettingsStore {
 public:
  // `folder` is created (mode 0700, with its parents) on the first write.
  // Every read and write of the file goes through `env`, which must outlive
  // the store (the store may live inside it).
  explicit FileSettingsStore(std::string folder, HostEnv& env = DefaultPosixEnv());

  // $XDG_CONFIG_HOME/veltor, else $HOME/.config/veltor; empty when neither
  // variable is set.
  static std::string DefaultFolder();

  // Every call reads the file afresh, so two runs see each other's changes.
  // A change is written to a temporary file in the same folder, synced and
  // renamed over the store; when any of that fails, the call returns false
  // and the store on disk is as before.
  bool KeyExists(RegistryRoot root, const std::string& key) override;
  std::optional<std::string> ReadDefault(RegistryRoot root, const std::string& key) override;
  bool WriteDefault(RegistryRoot root, const std::string& key, const std::string& value) override;
  bool DeleteKey(RegistryRoot root, const std::string& key) override;

  const std::string& FilePath() const { return path_; }

 private:
  // The keys as stored; empty for a missing, unreadable or damaged file.
  MemorySettingsStore Load() const;
  bool Save(const MemorySettingsStore& keys) const;

  HostEnv& env_;
  std::string folder_;
  std::string path_;
};

// Text form of a store and back (exposed for tests). ParseSettings returns
// false, leaving `out` empty, when any line is damaged.
std::string FormatSettings(const MemorySettingsStore& keys);
bool ParseSettings(const std::string& text, MemorySettingsStore& out);

}  // namespace veltor
