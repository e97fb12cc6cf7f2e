// Atari file names: from host paths, to display texts, and lookup.
#include "fs/dos2/names.h"

#include <algorithm>
#include <cstring>

#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"

namespace veltor {

// One pass fills 11 spaces through `pos`, and each separator starts the buffer afresh. The name
// part isn't stopped at 8 characters: without a dot, a long name runs on into the extension, so
// "verylongername" gives VERYLONGERN.
std::string HostNameToAtari(const std::string& hostPath) {
  std::string name(kAtariNameLength, ' ');
  size_t pos = 0;
  for (const char ch : hostPath) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ') continue;
    if (c == '\\' || c == '/') {
      // Only the last path element counts.
      name.assign(kAtariNameLength, ' ');
      pos = 0;
      continue;
    }
    // Lower case to capitals; bytes above 'z' land above 'Z' and are dropped.
    if (c >= 'a') c = static_cast<unsigned char>(c - 32);
    // Tested before the range below, since '.' itself lies between '!' and 'Z'. Blanking the
    // extension also removes what a long name spilled into it: "verylongname.c" holds VERYLONGNAM
    // at the dot and ends as VERYLONG plus "C  ".
    if (c == '.') {
      // The extension restarts at every dot.
      name.replace(kNameLength, kExtLength, kExtLength, ' ');
      pos = kNameLength;
    } else if (c >= '!' && c <= 'Z' && pos < kAtariNameLength) {
      name[pos++] = static_cast<char>(c);
    }
  }
  return name;
}

std::string HostNameToDosName(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  const size_t dot = base.rfind('.');
  const auto keep = [](const std::string& text, size_t length) {
    std::string out;
    for (const char ch : text) {
      char c = ch;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      // Only kept characters count towards `length`, so "my_long-name" still fills all 8 places:
      // MYLONGNA.
      if (((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && out.size() < length) out += c;
    }
    return out;
  };
  std::string name = keep(base.substr(0, dot), kNameLength);
  // Without a dot, `dot + 1` would wrap to 0 and the whole name would come back as its own
  // extension, hence the test. The name part above needs none, as substr(0, npos) takes all of
  // `base`.
  const std::string ext = dot == std::string::npos ? "" : keep(base.substr(dot + 1), kExtLength);
  if (name.empty()) return std::string(kAtariNameLength, ' ');
  // This can make 9 characters; FormatAtariName cuts the last one, so "12345678" becomes A1234567.
  if (name[0] >= '0' && name[0] <= '9') name.insert(0, "A");
  return FormatAtariName(name, ext);
}

// `atariName` must have at least 8 characters, or taking its extension with substr throws. `taken`
// is asked about full 11-character padded names.
std::string NumberedAtariName(const std::string& atariName,
                              const std::function<bool(const std::string&)>& taken) {
  if (!taken(atariName)) return atariName;
  const size_t end = atariName.find_last_not_of(' ', kNameLength - 1);
  const std::string stem = atariName.substr(0, end == std::string::npos ? 0 : end + 1);
  const std::string ext = atariName.substr(kNameLength);
  // A directory holds 64 entries: far fewer numbers are ever needed.
  for (int n = 1; n < 10000000; ++n) {
    const std::string number = std::to_string(n);
    // The loop's limit keeps a number to 7 digits, so at least one place is left and the
    // subtraction can't wrap. For ABCDEFGH and 10 the room is 6, which gives ABCDEF10.
    const size_t room = static_cast<size_t>(kNameLength) - number.size();
    const std::string name = FormatAtariName(stem.substr(0, std::min(stem.size(), room)) + number, ext);
    if (!taken(name)) return name;
  }
  // Reached only when every number was taken too; the caller then gets back a name that `taken`
  // holds.
  return atariName;
}

namespace {

std::string TrimTrailingSpaces(std::string text) {
  const size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

namespace {

// The bytes of the character at `i`: a UTF-8 lead byte with its
// continuation bytes, else one byte.
std::string CharacterAt(const std::string& text, size_t i) {
  size_t n = 1;
  // Bytes 0x80 to 0xBF are continuation bytes; one found here has no lead byte before it and is
  // returned alone.
  if (static_cast<unsigned char>(text[i]) >= 0xC0) {
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  }
  return text.substr(i, n);
}

// The first character of `part` that import never puts in a name, or "".
std::string ForeignNameCharacter(const std::string& part) {
  for (size_t i = 0; i < part.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    // The last four lie inside the range '!' to 'Z' and so must be named. The unsigned type
    // matters: as a negative char, a byte above 0x7F would compare below '!' instead of above 'Z'.
    if (c < '!' || c > 'Z' || c == '*' || c == '?' || c == '/' || c == '.') {
      return CharacterAt(part, i);
    }
  }
  return "";
}

}  // namespace

std::string NewNameProblem(const std::string& nameText, const std::string& extText) {
  // Trimming first lets the fields' padding pass, while a leading or inner space is still refused
  // as foreign.
  const std::string name = TrimTrailingSpaces(nameText), ext = TrimTrailingSpaces(extText);
  for (const std::string* part : {&name, &ext}) {
    if (const std::string c = ForeignNameCharacter(*part); !c.empty()) {
      return "an Atari name has no character '" + c + "'";
    }
  }
  // Asked last, so an empty name with a bad extension reports the character.
  return name.empty() ? "the name part is empty" : "";
}

std::string AtariNameToDisplay(const std::string& atariName) {
  std::string padded = atariName;
  // Both pads and cuts, so the substr calls below find their 8 and 3 characters even for "AB".
  padded.resize(kAtariNameLength, ' ');
  return AtariNameToDisplay(padded.substr(0, kNameLength), padded.substr(kNameLength, kExtLength));
}

std::string AtariNameToDisplay(const std::string& nameText, const std::string& extText) {
  return TrimTrailingSpaces(nameText) + "." + TrimTrailingSpaces(extText);
}

std::string DirPathElement(const std::string& nameText, const std::string& extText) {
  std::string element = TrimTrailingSpaces(nameText);
  const std::string ext = TrimTrailingSpaces(extText);
  if (ext.empty()) return element;
  if (element.size() < static_cast<size_t>(kNameLength)) element += ".";
  return element + ext;
}

NameTexts EntryNameTexts(const uint8_t* entry) {
  char name[kNameLength], ext[kExtLength];
  const size_t n = CleanNameField(entry + kEntryName, kNameLength, name);
  const size_t e = CleanNameField(entry + kEntryExt, kExtLength, ext);
  // CleanNameField writes no terminating zero, so the lengths must be passed on.
  return {std::string(name, n), std::string(ext, e)};
}

std::string FormatAtariName(const std::string& nameText, const std::string& extText) {
  std::string name = nameText.substr(0, kNameLength);
  name.resize(kNameLength, ' ');
  std::string ext = extText.substr(0, kExtLength);
  ext.resize(kExtLength, ' ');
  return name + ext;
}

size_t CleanNameField(const uint8_t* field, int length, char* text) {
  bool ended = false;  // a zero byte ends the field's text
  size_t last = 0;     // length without trailing spaces
  for (int i = 0; i < length; ++i) {
    // Tested on the raw byte and never reset: after a zero, even spaces become '~', so "AB", a
    // zero and five spaces give AB~~~~~~. A byte 0x80 turns zero only by the mask; it shows as '~'
    // but ends nothing.
    ended = ended || field[i] == 0;
    const uint8_t c = ended ? 0 : static_cast<uint8_t>(field[i] & 0x7F);
    text[i] = (c < 0x20 || c > 0x7A) ? '~' : static_cast<char>(c);
    if (text[i] != ' ') last = static_cast<size_t>(i) + 1;
  }
  return last;
}

// After a match `freeSlot` covers only the slots before it; after -1 it is the first reusable slot
// of the directory.
int FindEntry(const Disk& disk, const std::string& atariName, int& freeSlot) {
  freeSlot = -1;
  // An empty name only asks for the free slot; it matches no entry.
  const bool wantMatch = !atariName.empty();
  for (int k = 0; k < kDirSlots; ++k) {
    const uint8_t* e = EntryBytes(disk.vs, k);
    const uint8_t flags = e[kEntryFlags];
    // A single bit decides, whatever other flags are set, and the name left in a deleted entry is
    // not compared.
    if (flags & kFlagDeleted) {
      if (freeSlot == -1) freeSlot = k;
      continue;
    }
    // The first never used slot ends the directory, so entries behind it are not found.
    if (flags == kFlagNeverUsed) {
      if (freeSlot == -1) freeSlot = k;
      return -1;
    }
    if (!wantMatch) continue;
    // Compared like C texts of at most 11 bytes: a zero byte ends either.
    bool equal = true;
    for (size_t i = 0; i < kAtariNameLength; ++i) {
      const char a = static_cast<char>(e[kEntryName + i]);
      const char b = i < atariName.size() ? atariName[i] : '\0';
      if (a != b) {
        equal = false;
        break;
      }
      // Both texts ended together, so whatever is stored behind the zero doesn't count.
      if (a == '\0') break;
    }
    if (equal) return k;
  }
  return -1;
}

}  // namespace veltor
