// Atari 8.3 names: from host names, and their written forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace veltor {

struct Disk;

// "%-8s%-3s" of the two texts of a name dialog, each cut to its field.
std::string FormatAtariName(const std::string& nameText, const std::string& extText);
// The list's text of a name or extension field (bit 7 removed, odd bytes
// shown as '~', trailing spaces cut), written to `text` (room for `length`
// characters); returns its length.
size_t CleanNameField(const uint8_t* field, int length, char* text);

// 11 characters, space padded.
std::string HostNameToAtari(const std::string& hostPath);
// A name DOS 2.0S can open by name (it opens only names of letters and
// digits that start with a letter): the last path element's name and
// extension (after its last dot) in capitals, every other character left
// out, cut to 8 and 3; a name that starts with a digit gets an 'A' in front.
// 11 characters, space padded; all spaces when no letter or digit is left
// for the name part.
std::string HostNameToDosName(const std::string& hostPath);
// `atariName` itself when `taken` doesn't hold it, else the name part with
// the lowest number at its end (NAME1 ... NAME9, NAM10 ...) that isn't taken.
std::string NumberedAtariName(const std::string& atariName,
                              const std::function<bool(const std::string&)>& taken);
// Why the texts typed for a new entry's name (a name dialog's two, or
// NAME.EXT cut at its first dot) can't be a name, or empty when they can.
// The rule is that of the names import makes of host names: every
// character one import keeps ('!' to 'Z', a lower-case letter counted as
// the capital it becomes), never a wildcard ('*', '?'), '/' or a dot inside
// a part, and a name part of one character at least. Trailing spaces are
// the fields' padding. The text: "an Atari name has no character 'C'" (C
// whole, a UTF-8 sequence too) or "the name part is empty".
std::string NewNameProblem(const std::string& nameText, const std::string& extText);
// How a name is written in text. Every message and report line names a file
// or directory in one form: the name text, '.', the extension text, trailing
// spaces cut, so a name without extension ends with the dot ("NOEXT.", as DOS
// shows a name). A directory path (the window's path text, and the directory
// part of a path in a report line: "GAMES/NOEXT.") writes each subdirectory
// as its DirPathElement. Host file names have rules of their own
// (config/file_actions.h).
// The display form of an 11-character Atari name.
std::string AtariNameToDisplay(const std::string& atariName);
// The display form of the two cleaned texts of a listed entry (as in
// ListedEntry and DirRow).
std::string AtariNameToDisplay(const std::string& nameText, const std::string& extText);
// A subdirectory as an element of a directory path: the name text, and when
// the extension text is not empty a '.' and the extension text, the dot left
// out after a name of 8 characters (GAMES, GAMES.ARC, ABCDEFGHXYZ).
std::string DirPathElement(const std::string& nameText, const std::string& extText);
// The two texts of a directory entry's stored name (16 bytes at `entry`), as
// the list shows them.
struct NameTexts {
  std::string name, ext;
};
NameTexts EntryNameTexts(const uint8_t* entry);
// Slot of the entry named `atariName`, or -1; `freeSlot` = first reusable slot or -1.
int FindEntry(const Disk& disk, const std::string& atariName, int& freeSlot);

}  // namespace veltor
