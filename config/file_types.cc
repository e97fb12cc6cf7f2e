// veltor.cfg: one rule per line, "TAG:EXT,EXT|temp-name template|command".
#include "config/file_types.h"

#include <string_view>

#include "platform/messages.h"
#include "platform/status.h"

namespace veltor {

namespace {

// The order is the numbering: each tag takes four places, so its position divided by 4, plus 1, is
// the type number. RUN at 0 gives 1 and SPC at 36 gives 10. Append new tags, three characters
// each, or the existing numbers shift.
constexpr std::string_view kTagList = "RUN OBJ FNT SYS TXT SRC PRG PIC MUS SPC";
constexpr std::string_view kConfigName = "veltor.cfg";
// Where an installed tree keeps it, from the programs' folder.
constexpr std::string_view kInstalledConfig = "../share/veltor/veltor.cfg";
// Lines are read in pieces of at most this many characters.
constexpr size_t kMaxLine = 4095;
constexpr size_t kReadBlock = 64 * 1024;

Status ParseRuleLine(std::string_view line, FileTypeRules& rules) {
  if (line.size() < 4 || line[3] != ':') return Status::Ok();
  // The tag is taken before the line is cut at its first CR, so an error message shows it whole
  // even if it contains one.
  const std::string_view tag = line.substr(0, 3);
  line = line.substr(0, line.find('\r'));  // CR LF line ends
  // This is a plain substring search, so a tag may straddle a space: "BJ " is found at 5, and 5 /
  // 4 + 1 gives type 2.
  const size_t tagPos = kTagList.find(tag);
  if (tagPos == std::string_view::npos) return Status::Fatal(MessageId::kConfigUnknownTag, {tag});
  const std::string_view rest = line.size() > 4 ? line.substr(4) : std::string_view();
  const size_t bar1 = rest.find('|');
  // Only the first two bars divide the line; later ones stay in the command.
  const size_t bar2 = bar1 == std::string_view::npos ? bar1 : rest.find('|', bar1 + 1);

  FileTypeRule rule;
  rule.typeNumber = static_cast<int>(tagPos / 4) + 1;
  // The added commas let LookupFileType match whole items: "COM,EXE" becomes ",COM,EXE,".
  rule.extensionList = "," + std::string(rest.substr(0, bar1)) + ",";
  if (bar1 != std::string_view::npos) {
    // Without a second bar the length is still huge, as npos is the largest size_t, and substr
    // then takes all that is left.
    rule.tempNameTemplate = std::string(rest.substr(bar1 + 1, bar2 - (bar1 + 1)));
  }
  if (bar2 != std::string_view::npos) rule.commandTemplate = std::string(rest.substr(bar2 + 1));
  rules.push_back(std::move(rule));
  return Status::Ok();
}

}  // namespace

Status ParseFileTypeConfig(const std::string& bytes, FileTypeRules& rules) {
  rules.clear();
  const std::string_view all = bytes;
  size_t pos = 0;
  while (pos < all.size()) {
    // A line ends at its LF, or after kMaxLine characters.
    const size_t lf = all.find('\n', pos);
    const size_t end = lf == std::string_view::npos ? all.size() : lf;
    const size_t length = std::min(end - pos, kMaxLine);
    if (Status line = ParseRuleLine(all.substr(pos, length), rules); !line.ok()) return line;
    pos += length;
    // The LF is skipped only when the piece reached it. After a piece cut at kMaxLine the rest is
    // parsed as a line of its own.
    if (pos == lf) ++pos;
  }
  return Status::Ok();
}

Status LoadFileTypeConfig(HostEnv& env, const std::string& programDir, FileTypeRules& rules) {
  rules.clear();
  const std::string path = programDir + std::string(kConfigName);
  OpenError error = OpenError::kNone;
  std::unique_ptr<RawFile> file = env.OpenFile(path, OpenMode::kReadOnly, &error);
  // Installed, the programs live in bin/ and the file in share/veltor/.
  if (!file && error == OpenError::kNotFound) {
    file = env.OpenFile(programDir + std::string(kInstalledConfig), OpenMode::kReadOnly);
  }
  if (!file) return Status::Fatal(MessageId::kConfigUnreadable, {path});
  std::string bytes;
  for (;;) {
    const size_t have = bytes.size();
    bytes.resize(have + kReadBlock);
    const int64_t n = file->ReadAt(static_cast<int64_t>(have), bytes.data() + have, kReadBlock);
    if (n < 0) return Status::Fatal(MessageId::kConfigUnreadable, {path});
    // Short reads are fine: the buffer shrinks to what arrived, and only a read of 0 ends the
    // loop.
    bytes.resize(have + static_cast<size_t>(n));
    if (n == 0) break;
  }
  file.reset();
  return ParseFileTypeConfig(bytes, rules);
}

const FileTypeRule* LookupFileType(const FileTypeRules& rules, const std::string& ext) {
  char keyBuffer[8];
  std::string longKey;
  std::string_view key;
  // Extensions of up to 6 characters fit the buffer with their two commas, which avoids building a
  // string.
  if (ext.size() + 2 <= sizeof keyBuffer) {
    keyBuffer[0] = ',';
    ext.copy(keyBuffer + 1, ext.size());
    keyBuffer[ext.size() + 1] = ',';
    key = std::string_view(keyBuffer, ext.size() + 2);
  } else {
    longKey = "," + ext + ",";
    key = longKey;
  }
  for (const FileTypeRule& rule : rules) {
    if (std::string_view(rule.extensionList).find(key) != std::string_view::npos) return &rule;
  }
  return nullptr;
}

int GetFileTypeNumber(const FileTypeRules& rules, const std::string& ext) {
  const FileTypeRule* rule = LookupFileType(rules, ext);
  return rule ? rule->typeNumber : 0;
}

}  // namespace veltor
