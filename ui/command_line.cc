// The command line: program token, then one image path.
#include "ui/disk_image_presenter.h"

namespace veltor {

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

}  // namespace

void ParseCommandLine(const std::string& commandLine, CommandLineFields& fields) {
  fields = CommandLineFields{};
  // No length limits: a path cut to fit a buffer would name another file.
  size_t i = 0;
  bool quoted = false;
  // Counted in programPath, not in the line, because the dropped quotes would shift it.
  size_t slashPosition = 0;
  for (; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    if (c == ' ') {
      // Spaces before the first kept character are skipped, even inside quotes.
      if (fields.programPath.empty()) continue;
      if (!quoted) {
        // The break skips the loop's own increment, so the separating space is passed by hand.
        ++i;
        break;
      }
      fields.programPath += c;
    } else if (c == '"') {
      quoted = !quoted;
    } else {
      fields.programPath += c;
      if (IsSlash(c)) slashPosition = fields.programPath.size();
    }
  }
  fields.programDir = fields.programPath.substr(0, slashPosition);

  // Length up to the last non-space, which cuts trailing spaces: "a.atr  " keeps 5. A slash is not
  // a space, so nameOffset never lies beyond it.
  size_t keep = 0;
  for (; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    // Quotes here neither group nor separate: "a.atr" "b.atr" becomes the one path a.atr b.atr.
    if (c == '"') continue;
    if (c == ' ' && fields.imagePath.empty()) continue;
    fields.imagePath += c;
    if (IsSlash(c)) fields.nameOffset = static_cast<int>(fields.imagePath.size());
    if (c != ' ') keep = fields.imagePath.size();
  }
  fields.imagePath.resize(keep);
  fields.captionOffset = fields.nameOffset;
}

// Arguments are taken as they are, quotes and outer spaces included. Several are joined by single
// spaces, so My and Disk.atr give My Disk.atr.
void FieldsFromArguments(const std::vector<std::string>& args, CommandLineFields& fields) {
  fields = CommandLineFields{};
  if (args.empty()) return;
  fields.programPath = args[0];
  size_t slash = 0;
  for (size_t i = 0; i < args[0].size(); ++i) {
    if (IsSlash(args[0][i])) slash = i + 1;
  }
  fields.programDir = args[0].substr(0, slash);
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) fields.imagePath += ' ';
    fields.imagePath += args[i];
  }
  for (size_t i = 0; i < fields.imagePath.size(); ++i) {
    if (IsSlash(fields.imagePath[i])) fields.nameOffset = static_cast<int>(i + 1);
  }
  fields.captionOffset = fields.nameOffset;
}

}  // namespace veltor
