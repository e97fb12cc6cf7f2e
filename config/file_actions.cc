#include "config/file_actions.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/listing.h"
#include "platform/messages.h"

namespace veltor {

namespace {

void CantCreateTempFile(Platform& ui) {
  ShowBox(ui, MessageId::kTempFileFailed);
}

}  // namespace

void RemoveTempFile(Platform& ui, TempFileRecord last) {
  if (last.path.empty() || !ui.PathExists(last.path)) return;
  if (!last.identity || !IsStillOurFile(ui, last.path, *last.identity)) {
    // Something else stands there now: not ours to delete.
    last.path.clear();
    last.identity.reset();
    return;
  }
  if (ui.RemoveFile(last.path)) {
    last.path.clear();
    last.identity.reset();
    return;
  }
  ShowBox(ui, MessageId::kTempFileNotRemoved, {last.path});
}

void RunFileAction(Disk& disk, const std::string& programDir, TempFileRecord last,
                   const ListedEntry& entry, const FileTypeRule& rule) {
  RunFileAction(disk.Host(), programDir, last, entry.name, entry.ext, rule,
                [&disk, &entry](const std::string& path) {
                  return ExportFile(disk, path, entry.slot).Done();
                });
}

void RunFileAction(Platform& ui, const std::string& programDir, TempFileRecord last,
                   const std::string& entryName, const std::string& entryExt,
                   const FileTypeRule& rule,
                   const std::function<bool(const std::string& path)>& exportTo) {
  const std::string command = ReplaceDollar(rule.commandTemplate, programDir);
  RemoveTempFile(ui, last);

  const std::string nameText = entryName.substr(0, kNameLength);
  const std::string extText = entryExt.substr(0, kExtLength);
  std::string folder = ui.TempDirectory();
  if (folder.empty()) {
    CantCreateTempFile(ui);
    return;
  }
  if (folder.back() != '/') folder += '/';

  // The existence test skips taken names cheaply; the exclusive create
  // decides, so a name planted in between is never used.
  const bool varies = rule.tempNameTemplate.find('$') != std::string::npos;
  std::string path;
  FileIdentity identity;
  bool created = false;
  for (int attempt = 1; attempt <= kMaxTempAttempts && !created; ++attempt) {
    path = ReplaceDollar(rule.tempNameTemplate,
                         folder + TempCandidateName(attempt, nameText, extText));
    CreateResult result = CreateResult::kExists;
    if (!ui.PathExists(path)) result = ui.CreateNewFile(path, &identity);
    if (result == CreateResult::kFailed) break;
    created = result == CreateResult::kCreated;
    // Without '$' every attempt names the same path.
    if (!created && !varies) break;
  }
  if (!created) {
    CantCreateTempFile(ui);
    return;
  }
  // Remembered before the export, so a partial copy is removed later too.
  last.path = path;
  last.identity = identity;

  if (!exportTo(path)) return;
  // An empty command: the host's handler opens the copy. A failed start
  // shows no box.
  ui.ShellOpen(command, path);
}

}  // namespace veltor
