// The production settings store: one plain text file, `settings.conf` in the
// configuration folder, one `key = value` a line (docs/SETTINGS.md):
//
//   # VELTOR settings
//   solid-delete = 1
//   window-size = 612 840
//
// Blank lines and lines whose first non-blank character is '#' are comments,
// kept as they are when the file is rewritten. Blanks around the key, the
// '=' and the value do not count. A value escapes backslash, CR, LF, tab and
// every other byte below 0x20 (and DEL) as "\\", "\r", "\n", "\t" and "\xHH",
// and a blank at either end as "\x20". When a key comes twice, the last line
// counts.
//
// A file that breaks these rules in any line, or that is there but cannot be
// read, gives no settings (the defaults: solid delete off, no stored window
// size) and is never replaced: writes fail until it is mended or removed, so
// nothing in it is lost.
//
// The file of earlier releases, `settings` in the same folder (registry-shaped
// keys, one tab-separated line each), is read while `settings.conf` does not
// exist yet and converted into it; it is left as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/posix_platform.h"

namespace veltor {

// The settings file's lines: the settings in their order, with the comments
// and blank lines between them.
class SettingsText {
 public:
  // A new file: a comment line that says what it is, no settings.
  static SettingsText Fresh();
  // nullopt when any line breaks the format.
  static std::optional<SettingsText> Parse(const std::string& text);
  std::string Format() const;

  std::optional<std::string> Get(const std::string& key) const;
  void Set(const std::string& key, const std::string& value);
  // True when the key was there.
  bool Erase(const std::string& key);

 private:
  struct Line {
    std::string key;   // empty for a comment or a blank line
    std::string text;  // the value, or the comment line as it was
  };
  std::vector<Line> lines_;
};

// The settings of an earlier release's `settings` file in the keys of
// today; nullopt when it breaks that file's format. What it held beside the
// solid-delete setting and the window size (the registry keys of the old
// family's file association, which this program never writes) has no
// setting here and is left out.
std::optional<SettingsText> ConvertOldSettings(const std::string& oldText);

class FileSettingsStore : public SettingsStore {
 public:
  // `folder` is created (mode 0700, with its parents) on the first write.
  // Every read and write of the file goes through `env`, which must outlive
  // the store (the store may live inside it).
  explicit FileSettingsStore(std::string folder, HostEnv& env = DefaultPosixEnv());

  // $XDG_CONFIG_HOME/veltor when that is an absolute path, else
  // $HOME/.config/veltor; empty when neither can be had.
  static std::string DefaultFolder();

  // Every call reads the file afresh, so two runs see each other's changes.
  // A change is staged in a new file beside the store, synced and renamed
  // over it; when any of that fails, the call returns false and the file on
  // disk is as before.
  std::optional<std::string> Read(const std::string& key) override;
  bool Write(const std::string& key, const std::string& value) override;
  bool Remove(const std::string& key) override;

  const std::string& FilePath() const { return path_; }
  const std::string& OldFilePath() const { return oldPath_; }

 private:
  // The file's settings; nullopt when it is there but cannot be read or is
  // damaged (then it must not be replaced). While there is none, the old
  // file's settings, written as the new file when `publishConversion`.
  std::optional<SettingsText> Load(bool publishConversion) const;
  SettingsText ConvertOldFile(bool publish) const;
  bool Save(const SettingsText& settings) const;

  HostEnv& env_;
  std::string folder_;
  std::string path_;
  std::string oldPath_;
};

}  // namespace veltor
