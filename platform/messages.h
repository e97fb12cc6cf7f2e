// Every question and notice the program shows, in one table: its text,
// caption, icon and buttons. Callers name a box by its id and give the
// values of its "{}" fields (names, paths, counts) in order; hosts that
// answer by themselves (the command-line tool, the test double) key their
// answers on the id, never on the text.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace veltor {

// The values run from 0 without gaps and serve as indexes into kMessages. A new id needs its entry
// at the same place in the table, so neither list can be reordered alone.
enum class MessageId : int {
  // image
  kReadOnlyImage,
  // A question, not just a warning: yes means opening in read-only mode.
  kBadSectorCount,
  // The whole text is the one field, so the caller supplies the finished dump.
  kVtocDump,
  // Closed with OK or Cancel, as is its counterpart below, so callers must not wait for a yes or
  // no.
  kProtectOnQuestion,
  kProtectOffQuestion,
  kHeaderSaveFailed,
  // directory and chains
  kDirOverSystemSectors,
  // Its field says what the sectors are shared with, and stands at the end of a sentence that the
  // table closes with a full stop.
  kDirSharesSectors,
  kBrokenChain,
  kChainOutOfRange,
  // Yes goes on with the export in spite of the wrong index.
  kWrongDirIndex,
  // Has the same text as kImportDirectoryFull but another caption. They stay two ids so that a
  // host answering by id can tell the operations apart.
  kMkdirDirectoryFull,
  kMkdirDiskFull,
  kMkdirTooFewSectors,
  // For a disk with free sectors that do not lie in a row; kMkdirTooFewSectors is for too few of
  // them in total.
  kMkdirNoSequentialSectors,
  kMkdirEmptyName,
  // The field is the name already taken. This one is a yes/no question, while kRenameBadName only
  // reports.
  kRenameClash,
  // The caller passes the full reason as the single field.
  kRenameBadName,
  // import
  kHostOpenFailed,
  kHostUnreadable,
  // Says that nothing was imported. When part of the file did reach the disk, kImportTruncated is
  // the one that fits.
  kImportDiskFull,
  kSectorWriteProblem,
  kSectorOutOfRange,
  // Takes two names, the second shown in brackets after the first.
  kImportTruncated,
  // The host file comes first and the Atari name second; swapped values would still fit the text
  // and mislead the user. Cancel is a third answer beside yes and no.
  kImportReplace,
  // The one entry whose default button is No, since a yes can lose both the old file and the new
  // one.
  kImportReplaceNoRoom,
  kImportDirectoryFull,
  // Asked after a failed file; yes carries on.
  kImportErrorContinue,
  // export
  kExportOntoImage,
  // Shares its text with kDeleteNothingSelected and kRenameNothingSelected; only the caption tells
  // the user which command was meant.
  kExportNothingSelected,
  kExportDirectory,
  // The field is the number of files, already turned into text. Yes means saving without asking
  // for each name, no means asking, and Cancel is offered as well.
  kExportAskEach,
  kExportContinue,
  kExportSaveFailed,
  // Takes four values in this order: path, number of files, total size, and the list of exported
  // files as one string with its own line breaks.
  kExportFinished,
  // The field is the place where the folder was to be made, not the name of the folder.
  kTempFolderFailed,
  // delete and rename in the window
  kDeleteNothingSelected,
  // Two fields: the count, and a tail that follows the question mark directly. Given just "3" it
  // reads "Delete all selected 3 files?"; a tail has to bring its own space or line break.
  kDeleteAll,
  kDeleteParent,
  // Built like kDeleteAll, with the file's name in place of the count and the same optional tail.
  kDeleteOne,
  // Has the error icon but asks a question, so its answer matters: yes goes on with the files that
  // are left.
  kDeleteFailed,
  kRenameNothingSelected,
  kRenameParent,
  // the window's view of the image
  kImageChangedOutside,
  // file actions and settings
  kNoFileAction,
  kTempFileFailed,
  // The field is the temporary file that stays behind, so the user can remove it by hand.
  kTempFileNotRemoved,
  kRegisterUnsupported,
  kUnregisterUnsupported,
  // The text comes whole from the caller, as in kUnregistrationError; the captions differ.
  kRegistrationError,
  kUnregistrationError,
  // The one entry shown without an icon.
  kSettingsStoreFailed,
  // errors that end the program (Prompter::FatalError)
  kImageOpenFailed,
  kAtrHeadUnreadable,
  kNotAnAtr,
  kSectorSizeUnsupported,
  // The sizes in the text are written out by hand, so a change to the accepted sizes needs a
  // change there too.
  kXfdSizeUnsupported,
  kUnknownImageKind,
  // Two fields: the kind of file, then the reason. The table adds the full stop, so a reason
  // should come without one.
  kContainerDamaged,
  // The field is the name of the next part, the one that can't be opened.
  kArchivePartMissing,
  // The text promises that the file is as it was before the change, so it fits only failures that
  // left the old archive untouched. The field is the reason.
  kArchiveWriteFailed,
  // For an image that lacks both the VTOC and the directory; kDirectoryUnreadable, in nearly the
  // same words, speaks of the directory sectors alone.
  kNoVtocOrDirectory,
  kMainVtocUnreadable,
  // One of three VTOC read errors, kept apart so that the user learns whether the main, the DOS
  // 2.5 secondary or an additional sector failed.
  kDos25VtocUnreadable,
  kExtraVtocUnreadable,
  kDirectoryUnreadable,
  kVtocWriteFailed,
  kDirectoryWriteFailed,
  // The field is the unknown tag as found in the config file.
  kConfigUnknownTag,
  kConfigUnreadable,
  // file systems
  kFileSystemRefused,
};

// One row of the table. The pointers refer to string literals, so they stay valid for the whole
// run and nobody frees them.
struct MessageEntry {
  MessageId id;
  const char* text;  // "{}" marks a field, filled in order
  // Passed on as it stands: a "{}" is filled in the text only.
  const char* caption;
  Icon icon;
  // Decides which answers a caller of ShowBox has to be ready for.
  Buttons buttons;
};

// In the order of MessageId.
inline constexpr MessageEntry kMessages[] = {
    {MessageId::kReadOnlyImage, "Atari disk file is READ ONLY.", "Error", Icon::kError,
     Buttons::kOk},
    {MessageId::kBadSectorCount, "Probably bad sector count in VTOC.\nOpen in read-only mode?",
     "Warning", Icon::kWarning, Buttons::kYesNo},
    {MessageId::kVtocDump, "{}", "VTOC", Icon::kInformation, Buttons::kOk},
    {MessageId::kProtectOnQuestion, "Turn on ATR header readonly bit?", "Readonly switch",
     Icon::kQuestion, Buttons::kOkCancel},
    {MessageId::kProtectOffQuestion, "Turn off ATR header readonly bit?", "Readonly switch",
     Icon::kQuestion, Buttons::kOkCancel},
    {MessageId::kHeaderSaveFailed, "Error during saving ATR head data.", "Error", Icon::kError,
     Buttons::kOk},

    {MessageId::kDirOverSystemSectors,
     "This directory lies over the disk's system sectors (boot sectors, VTOC or root "
     "directory).\nNothing in it can be changed.",
     "Error", Icon::kError, Buttons::kOk},
    {MessageId::kDirSharesSectors,
     "This directory shares its sectors with {}.\nNothing in it can be changed.", "Error",
     Icon::kError, Buttons::kOk},
    {MessageId::kBrokenChain, "Sector chain is broken (loop or too long).", "Error", Icon::kError,
     Buttons::kOk},
    {MessageId::kChainOutOfRange, "Sector pointer out of range.", "Error", Icon::kError,
     Buttons::kOk},
    {MessageId::kWrongDirIndex, "Wrong directory index in sector.\nContinue export and ignore it?",
     "Warning", Icon::kWarning, Buttons::kYesNo},
    {MessageId::kMkdirDirectoryFull, "Directory structure is full.", "Mkdir error", Icon::kError,
     Buttons::kOk},
    {MessageId::kMkdirDiskFull, "Atari disk is full.", "Mkdir error", Icon::kError, Buttons::kOk},
    {MessageId::kMkdirTooFewSectors, "There isn't enough free sectors for making directory.",
     "Mkdir error", Icon::kError, Buttons::kOk},
    {MessageId::kMkdirNoSequentialSectors,
     "There isn't enough free sequential sectors for making directory.", "Mkdir error",
     Icon::kError, Buttons::kOk},
    {MessageId::kMkdirEmptyName, "Empty directory name.", "Mkdir error", Icon::kError,
     Buttons::kOk},
    {MessageId::kRenameClash, "Name '{}' exist. Rename really?", "Rename warning",
     Icon::kQuestion, Buttons::kYesNo},
    {MessageId::kRenameBadName, "{}", "Rename error", Icon::kError, Buttons::kOk},

    {MessageId::kHostOpenFailed, "Can't open file \"{}\".", "Error", Icon::kError, Buttons::kOk},
    {MessageId::kHostUnreadable, "Can't read file '{}'.\nFile isn't imported to Atari disk.",
     "Error", Icon::kError, Buttons::kOk},
    {MessageId::kImportDiskFull, "Atari disk is full.\nFile isn't imported to Atari disk.",
     "Error", Icon::kWarning, Buttons::kOk},
    {MessageId::kSectorWriteProblem, "Sector write problem.", "Error", Icon::kError,
     Buttons::kOk},
    {MessageId::kSectorOutOfRange, "Sector manipulation error (out of range).", "Error",
     Icon::kError, Buttons::kOk},
    {MessageId::kImportTruncated, "Atari disk is full.\nFile '{}' ('{}') has truncated.", "Error",
     Icon::kWarning, Buttons::kOk},
    {MessageId::kImportReplace,
     "Original file\n'{}'\nshould be saved to Atari filename\n'{}'\nwhich exists. Replace?",
     "Import warning", Icon::kQuestion, Buttons::kYesNoCancel},
    {MessageId::kImportReplaceNoRoom,
     "There is not room to keep '{}' until the new file is written. If the copy fails midway "
     "both are lost. Replace anyway?",
     "Import warning", Icon::kQuestion, Buttons::kYesNoDefaultNo},
    {MessageId::kImportDirectoryFull, "Directory structure is full.", "Import error",
     Icon::kError, Buttons::kOk},
    {MessageId::kImportErrorContinue, "Error while import file '{}'. Continue?", "Error",
     Icon::kWarning, Buttons::kYesNo},

    {MessageId::kExportOntoImage, "The disk image itself can't be the target of an export.",
     "Error", Icon::kError, Buttons::kOk},
    {MessageId::kExportNothingSelected, "No files were selected!", "Export", Icon::kWarning,
     Buttons::kOk},
    {MessageId::kExportDirectory, "'{}' is a directory. Directories can't be exported.",
     "Export", Icon::kWarning, Buttons::kOk},
    {MessageId::kExportAskEach,
     "You have selected {} files in total.\nSave automatically without asking for each "
     "filename?",
     "Export", Icon::kQuestion, Buttons::kYesNoCancel},
    {MessageId::kExportContinue, "Continue with files exporting?", "Export", Icon::kQuestion,
     Buttons::kYesNo},
    {MessageId::kExportSaveFailed, "Error while saving file '{}'.", "Error", Icon::kError,
     Buttons::kOk},
    {MessageId::kExportFinished,
     "Path: {}\nNumber of files: {}\nTotal size: {}\nExported files:\n{}", "Export finished",
     Icon::kInformation, Buttons::kOk},
    {MessageId::kTempFolderFailed, "Can't create a temporary folder in '{}'.", "Export",
     Icon::kError, Buttons::kOk},

    {MessageId::kDeleteNothingSelected, "No files were selected!", "Delete", Icon::kWarning,
     Buttons::kOk},
    {MessageId::kDeleteAll, "Delete all selected {} files?{}", "Delete", Icon::kQuestion,
     Buttons::kYesNo},
    {MessageId::kDeleteParent, "No possible to delete virtual directory '..'!", "Delete",
     Icon::kWarning, Buttons::kOk},
    {MessageId::kDeleteOne, "Delete file '{}' ?{}", "Delete", Icon::kQuestion, Buttons::kYesNo},
    {MessageId::kDeleteFailed, "Can't delete file '{}'. Continue?", "Error", Icon::kError,
     Buttons::kYesNo},
    {MessageId::kRenameNothingSelected, "No files were selected!", "Rename", Icon::kWarning,
     Buttons::kOk},
    {MessageId::kRenameParent, "No possible to rename virtual directory '..'!", "Rename",
     Icon::kWarning, Buttons::kOk},
    {MessageId::kImageChangedOutside,
     "The disk image was changed by another program. The list has been read again; repeat "
     "the command.",
     "Warning", Icon::kWarning, Buttons::kOk},

    {MessageId::kNoFileAction, "No action defined for this extender ('.{}')", "File action",
     Icon::kError, Buttons::kOk},
    {MessageId::kTempFileFailed, "Error: Can't create temp file.", "File action", Icon::kError,
     Buttons::kOk},
    {MessageId::kTempFileNotRemoved, "Error: Temporary file '{}' cannot be removed.", "Error",
     Icon::kError, Buttons::kOk},
    {MessageId::kRegisterUnsupported,
     "Only Win95/98 extensions registering supported.\nPlease, register extensions manually.",
     "Unsupported", Icon::kError, Buttons::kOk},
    {MessageId::kUnregisterUnsupported,
     "Only Win95/98 extensions unregistering supported.\nPlease, unregister extensions "
     "manually.",
     "Unsupported", Icon::kError, Buttons::kOk},
    {MessageId::kRegistrationError, "{}", "Registration ERROR", Icon::kError, Buttons::kOk},
    {MessageId::kUnregistrationError, "{}", "Unregistration ERROR", Icon::kError, Buttons::kOk},
    {MessageId::kSettingsStoreFailed, "Problem with register operation.", "Error", Icon::kNone,
     Buttons::kOk},

    {MessageId::kImageOpenFailed, "Can't open file \"{}\".", "Error", Icon::kError,
     Buttons::kOk},
    {MessageId::kAtrHeadUnreadable, "Can't read head bytes from ATR file.", "Error", Icon::kError,
     Buttons::kOk},
    {MessageId::kNotAnAtr, "This isn't a valid ATR file.", "Error", Icon::kError, Buttons::kOk},
    {MessageId::kSectorSizeUnsupported, "Sorry.\nOnly 128 and 256 bytes sector size is supported.",
     "Error", Icon::kError, Buttons::kOk},
    {MessageId::kXfdSizeUnsupported,
     "Sorry.\nXFD format files are supported\nwith 90KB (single), 130KB (medium) and 179KB "
     "(double) size only.",
     "Not supported", Icon::kError, Buttons::kOk},
    {MessageId::kUnknownImageKind, "Sorry.\nUnknown file type (extender).", "Error", Icon::kError,
     Buttons::kOk},
    {MessageId::kContainerDamaged, "This isn't a valid {} file:\n{}.", "Error", Icon::kError,
     Buttons::kOk},
    {MessageId::kArchivePartMissing, "The archive goes on in \"{}\", which can't be opened.",
     "Error", Icon::kError, Buttons::kOk},
    {MessageId::kArchiveWriteFailed,
     "Can't write the changed archive:\n{}\nThe file is as it was before the change.", "Error",
     Icon::kError, Buttons::kOk},
    {MessageId::kNoVtocOrDirectory,
     "Image file doesn't contain main VTOC sector and directory sectors.\n(Maybe it's some kind "
     "of short autobootable image?!)\n",
     "Error", Icon::kError, Buttons::kOk},
    {MessageId::kMainVtocUnreadable, "Error during loading of main VTOC sector.", "Error",
     Icon::kError, Buttons::kOk},
    {MessageId::kDos25VtocUnreadable, "Can't read DOS2.5 medium secondary VTOC sector.", "Error",
     Icon::kError, Buttons::kOk},
    {MessageId::kExtraVtocUnreadable, "Can't read additional VTOC sector(s).", "Error",
     Icon::kError, Buttons::kOk},
    {MessageId::kDirectoryUnreadable,
     "Image file doesn't contain all the necessary directory sectors.\n(Maybe it's some kind of "
     "short autobootable image?!)\n",
     "Error", Icon::kError, Buttons::kOk},
    {MessageId::kVtocWriteFailed, "I can't write VTOC sectors.", "Fatal error", Icon::kError,
     Buttons::kOk},
    {MessageId::kDirectoryWriteFailed, "I can't write directory structure sectors.",
     "Fatal error", Icon::kError, Buttons::kOk},
    {MessageId::kConfigUnknownTag, "Error: Bad line in config file. Unknown tag '{}'.",
     "Fatal Error", Icon::kError, Buttons::kOk},
    {MessageId::kConfigUnreadable, "Error: Can't read {}", "Fatal Error", Icon::kError,
     Buttons::kOk},
    // What a file system refused, and why ("'GAME.COM' is protected.").
    {MessageId::kFileSystemRefused, "{}", "Error", Icon::kError, Buttons::kOk},
};

// A plain index with no range check, so `id` must be a named MessageId; a number cast to the type
// could read past the table. Being constexpr, it can be used at compile time.
constexpr const MessageEntry& Message(MessageId id) {
  return kMessages[static_cast<size_t>(id)];
}

// The text of `id` with its fields filled in order; fields without a value
// stay empty.
std::string MessageText(MessageId id, std::initializer_list<std::string_view> values = {});
// For values gathered at run time. A call without values takes the overload above, which has the
// default.
std::string MessageText(MessageId id, const std::vector<std::string>& values);

// Shows box `id` (its fields filled from `values`) through the host and
// returns the button it was closed with.
Answer ShowBox(Prompter& ui, MessageId id, std::initializer_list<std::string_view> values = {});
// Same box as the overload above, for values held in a vector.
Answer ShowBox(Prompter& ui, MessageId id, const std::vector<std::string>& values);
// Shows error `id` and ends the program (Prompter::FatalError).
[[noreturn]] void FatalBox(Prompter& ui, MessageId id,
                           std::initializer_list<std::string_view> values = {});
// While ui.OpeningOtherImage() holds, the program does not end: the box is shown and OpenAbandoned
// is thrown. Callers must therefore leave their data in a state that can be unwound, though no
// code after the call runs in either case.
[[noreturn]] void FatalBox(Prompter& ui, MessageId id, const std::vector<std::string>& values);

}  // namespace veltor
