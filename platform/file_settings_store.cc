#include "platform/file_settings_store.h"

#include "platform/atomic_file.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace veltor {

namespace {

constexpr char kFileName[] = "settings";
// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr size_t kMaxFileSize = 1 << 20;

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::kCurrentUser ? "HKCU" : "HKCR";
}

std::optional<RegistryRoot> RootFromName(const std::string& name) {
  if (name == "HKCU") return RegistryRoot::kCurrentUser;
  if (name == "HKCR") return RegistryRoot::kClassesRoot;
  return std::nullopt;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (u < 0x20) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", u);
          out += hex;
        } else {
          out += c;
        }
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

}  // namespace

std::string FormatSettings(const MemorySettingsStore& keys) {
  std::string text = "# VELTOR settings\n";
  for (const auto& [key, value] : keys.Keys()) {
    text += RootName(key.first);
    text += value.isString ? "\tS\t" : "\tN\t";
    text += Escape(key.second);
    text += '\t';
    text += Escape(value.text);
    text += '\n';
  }
  return text;
}

bool ParseSettings(const std::string& text, MemorySettingsStore& out) {
  MemorySettingsStore parsed;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() != 4) return false;
    const std::optional<RegistryRoot> root = RootFromName(fields[0]);
    const std::optional<std::string> key = Unescape(fields[2]);
    const std::optional<std::string> value = Unescape(fields[3]);
    if (!root || !key || key->empty() || !value) return false;
    if (fields[1] == "S") {
      parsed.WriteDefault(*root, *key, *value);
    } else if (fields[1] == "N" && value->empty()) {
      parsed.PutNonString(*root, *key);
    } else {
      return false;
    }
  }
  out = std::move(parsed);
  return true;
}

FileSettingsStore::FileSettingsStore(std::string folder, HostEnv& env)
    : env_(env), folder_(std::move(folder)), path_(folder_ + "/" + kFileName) {}

std::string FileSettingsStore::DefaultFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Relative values are to be ignored (XDG base directory rules).
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/veltor";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/veltor";
  return "";
}

MemorySettingsStore FileSettingsStore::Load() const {
  MemorySettingsStore keys;
  if (folder_.empty()) return keys;
  std::string text;
  if (!ReadWholeFile(env_, path_, text, kMaxFileSize, /*followLinks=*/true) ||
      !ParseSettings(text, keys)) {
    return MemorySettingsStore{};
  }
  return keys;
}

bool FileSettingsStore::Save(const MemorySettingsStore& keys) const {
  return MakeFolders(env_, folder_) && ReplaceFile(env_, path_, FormatSettings(keys));
}

bool FileSettingsStore::KeyExists(RegistryRoot root, const std::string& key) {
  return Load().KeyExists(root, key);
}

std::optional<std::string> FileSettingsStore::ReadDefault(RegistryRoot root,
                                                          const std::string& key) {
  return Load().ReadDefault(root, key);
}

bool FileSettingsStore::WriteDefault(RegistryRoot root, const std::string& key,
                                     const std::string& value) {
  if (key.empty()) return false;
  MemorySettingsStore keys = Load();
  keys.WriteDefault(root, key, value);
  return Save(keys);
}

bool FileSettingsStore::DeleteKey(RegistryRoot root, const std::string& key) {
  MemorySettingsStore keys = Load();
  if (!keys.DeleteKey(root, key)) return false;
  return Save(keys);
}

}  // namespace veltor
