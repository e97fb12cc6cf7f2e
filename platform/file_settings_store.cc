#include "platform/file_settings_store.h"

#include "platform/atomic_file.h"

#include <cstdio>
#include <cstdlib>

namespace veltor {

namespace {

constexpr char kFileName[] = "settings.conf";
constexpr char kOldFileName[] = "settings";
// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr size_t kMaxFileSize = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string HexEscape(unsigned char u) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", u);
  return hex;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        // A blank at either end would be taken for layout when read back.
        const bool edgeBlank = c == ' ' && (i == 0 || i + 1 == text.size());
        out += u < 0x20 || u == 0x7F || edgeBlank ? HexEscape(u) : std::string(1, c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The escapes of both files; a raw control byte, an unknown or cut escape
// make the text damaged.
std::optional<std::string> Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 'x': {
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexDigit(text[i + 1]);
        const int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // A file edited on another system may end its lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The old file's keys that held a setting, and their names today (the keys
// of config/settings.h).
struct OldKey {
  const char* oldKey;
  const char* key;
};
constexpr OldKey kOldKeys[] = {
    {"Software\\ATARI_VELTOR\\SolidDelete", "solid-delete"},
    {"Software\\VELTOR\\WindowSize", "window-size"},
};

// One line of the old file: ROOT <tab> KIND <tab> KEY <tab> VALUE, ROOT
// "HKCU" or "HKCR", KIND "S" (a string) or "N" (another type, no text).
// False when the line is damaged; a line that held a setting sets it.
bool ConvertOldLine(const std::string& line, SettingsText& settings) {
  const std::vector<std::string> fields = SplitTabs(line);
  if (fields.size() != 4) return false;
  const std::optional<std::string> key = Unescape(fields[2]);
  const std::optional<std::string> value = Unescape(fields[3]);
  if ((fields[0] != "HKCU" && fields[0] != "HKCR") || !key || key->empty() || !value) {
    return false;
  }
  if (fields[1] == "N") return value->empty();
  if (fields[1] != "S") return false;
  if (fields[0] != "HKCU") return true;
  for (const OldKey& old : kOldKeys) {
    if (*key == old.oldKey) settings.Set(old.key, *value);
  }
  return true;
}

}  // namespace

SettingsText SettingsText::Fresh() {
  SettingsText settings;
  settings.lines_.push_back(
      {"", "# VELTOR settings: one \"key = value\" a line; # starts a comment."});
  return settings;
}

std::optional<SettingsText> SettingsText::Parse(const std::string& text) {
  SettingsText settings;
  for (const std::string& line : SplitLines(text)) {
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == '#') {
      settings.lines_.push_back({"", line});
      continue;
    }
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = Trimmed(trimmed.substr(0, eq));
    const std::optional<std::string> value = Unescape(Trimmed(trimmed.substr(eq + 1)));
    if (!IsSettingsKey(key) || !value) return std::nullopt;
    settings.lines_.push_back({key, *value});
  }
  return settings;
}

std::string SettingsText::Format() const {
  std::string text;
  for (const Line& line : lines_) {
    text += line.key.empty() ? line.text : line.key + " = " + Escape(line.text);
    text += '\n';
  }
  return text;
}

std::optional<std::string> SettingsText::Get(const std::string& key) const {
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (it->key == key) return it->text;
  }
  return std::nullopt;
}

void SettingsText::Set(const std::string& key, const std::string& value) {
  // The last line of the key is the one that counts; earlier ones go.
  size_t last = lines_.size();
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].key == key) last = i;
  }
  if (last == lines_.size()) {
    lines_.push_back({key, value});
    return;
  }
  lines_[last].text = value;
  std::vector<Line> kept;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i == last || lines_[i].key != key) kept.push_back(std::move(lines_[i]));
  }
  lines_ = std::move(kept);
}

bool SettingsText::Erase(const std::string& key) {
  const size_t before = lines_.size();
  std::erase_if(lines_, [&](const Line& line) { return line.key == key; });
  return lines_.size() != before;
}

std::optional<SettingsText> ConvertOldSettings(const std::string& oldText) {
  SettingsText settings = SettingsText::Fresh();
  for (const std::string& line : SplitLines(oldText)) {
    if (line.empty() || line[0] == '#') continue;
    if (!ConvertOldLine(line, settings)) return std::nullopt;
  }
  return settings;
}

FileSettingsStore::FileSettingsStore(std::string folder, HostEnv& env)
    : env_(env),
      folder_(std::move(folder)),
      path_(folder_ + "/" + kFileName),
      oldPath_(folder_ + "/" + kOldFileName) {}

std::string FileSettingsStore::DefaultFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Relative values are to be ignored (XDG base directory rules).
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/veltor";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/veltor";
  return "";
}

std::optional<SettingsText> FileSettingsStore::Load(bool publishConversion) const {
  if (folder_.empty()) return SettingsText::Fresh();
  if (env_.KindOf(path_, /*followLinks=*/true) == PathKind::kMissing) {
    return ConvertOldFile(publishConversion);
  }
  std::string text;
  if (!ReadWholeFile(env_, path_, text, kMaxFileSize, /*followLinks=*/true)) return std::nullopt;
  return SettingsText::Parse(text);
}

SettingsText FileSettingsStore::ConvertOldFile(bool publish) const {
  std::string text;
  if (env_.KindOf(oldPath_, /*followLinks=*/true) == PathKind::kMissing ||
      !ReadWholeFile(env_, oldPath_, text, kMaxFileSize, /*followLinks=*/true)) {
    return SettingsText::Fresh();
  }
  // An old file that cannot be converted gives the defaults and stays as it
  // is: nothing of it is lost, and nothing is read from it again once the new
  // file exists.
  std::optional<SettingsText> converted = ConvertOldSettings(text);
  if (!converted) return SettingsText::Fresh();
  if (publish) {
    // Written at once, so that the old file is converted this one time. Its
    // settings count either way; a failed write leaves the conversion to the
    // next read.
    [[maybe_unused]] const bool convertedOnce = Save(*converted);
  }
  return *converted;
}

bool FileSettingsStore::Save(const SettingsText& settings) const {
  return MakeFolders(env_, folder_) && ReplaceFile(env_, path_, settings.Format());
}

std::optional<std::string> FileSettingsStore::Read(const std::string& key) {
  const std::optional<SettingsText> settings = Load(/*publishConversion=*/true);
  return settings ? settings->Get(key) : std::nullopt;
}

bool FileSettingsStore::Write(const std::string& key, const std::string& value) {
  if (!IsSettingsKey(key)) return false;
  // A change publishes the converted settings with it, in one file.
  std::optional<SettingsText> settings = Load(/*publishConversion=*/false);
  if (!settings) return false;
  settings->Set(key, value);
  return Save(*settings);
}

bool FileSettingsStore::Remove(const std::string& key) {
  // A change publishes the converted settings with it, in one file.
  std::optional<SettingsText> settings = Load(/*publishConversion=*/false);
  if (!settings) return false;
  // Nothing to drop: the file is left as it is (or never made).
  if (!settings->Erase(key)) return true;
  return Save(*settings);
}

}  // namespace veltor
