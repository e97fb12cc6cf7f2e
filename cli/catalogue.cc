/*
 * Turns an XML catalogue into a list of entries and finds the entry that describes a hashed file.
 * Load reads the whole stream into memory and passes it to Parse, which feeds it to expat in
 * pieces; expat calls back into Start and End, which fill the Catalogue under construction. Three
 * maps lead from hash text to a position in the entry list, so they stay valid while that list
 * grows. Find compares plain text, which is why hashes are stored in lower case.
 */
#include "cli/catalogue.h"

#include <expat.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>

namespace veltor::cli {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The size is joined as written: "ABCD1234" and "92176" give "abcd1234/92176", while a size
// written "092176" would give another key.
std::string CrcSizeKey(const std::string& crc, const std::string& size) {
  return Lower(crc) + "/" + size;
}

}  // namespace

// State shared by expat's C callbacks through the user data pointer. It refers to the Catalogue it
// fills and must outlive the parse.
struct CatalogueBuilder {
  Catalogue& catalogue;
  int depthInGame = 0;  // > 0 inside a <game> or <machine>
  std::string game;

  static void Start(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto& b = *static_cast<CatalogueBuilder*>(self);
    if (std::strcmp(name, "game") == 0 || std::strcmp(name, "machine") == 0) {
      // Cleared first so that a game without a name doesn't keep the name of the one before it.
      b.game.clear();
      // Expat passes names and values alternately and ends the array with a null, hence the step
      // of two.
      for (const XML_Char** a = attributes; a[0]; a += 2) {
        if (std::strcmp(a[0], "name") == 0) b.game = a[1];
      }
      ++b.depthInGame;
      return;
    }
    if (std::strcmp(name, "rom") != 0 || b.depthInGame == 0) return;
    std::string rom, size, crc, md5, sha1;
    for (const XML_Char** a = attributes; a[0]; a += 2) {
      const std::string key = a[0];
      if (key == "name") rom = a[1];
      else if (key == "size") size = a[1];
      else if (key == "crc") crc = a[1];
      else if (key == "md5") md5 = a[1];
      else if (key == "sha1") sha1 = a[1];
    }
    // A CRC32 is a key only together with a size, so a rom with a crc alone would be unreachable
    // and is left out.
    if (sha1.empty() && md5.empty() && (crc.empty() || size.empty())) return;
    Catalogue& c = b.catalogue;
    const size_t index = c.entries_.size();
    c.entries_.push_back({b.game, rom, size, Lower(crc), Lower(md5), Lower(sha1)});
    // The first entry listed wins when a catalogue names one disk twice.
    if (!sha1.empty()) c.bySha1_.emplace(Lower(sha1), index);
    if (!md5.empty()) c.byMd5_.emplace(Lower(md5), index);
    if (!crc.empty() && !size.empty()) c.byCrcSize_.emplace(CrcSizeKey(crc, size), index);
  }

  static void End(void* self, const XML_Char* name) {
    auto& b = *static_cast<CatalogueBuilder*>(self);
    if ((std::strcmp(name, "game") == 0 || std::strcmp(name, "machine") == 0) &&
        b.depthInGame > 0) {
      --b.depthInGame;
    }
  }
};

bool Catalogue::Load(const std::string& path, std::string* error) {
  // Read as a stream, not through the host environment: its files are read
  // at offsets, and a catalogue may be a pipe (--dat <(zcat x.dat.gz)).
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "can't read the catalogue " + path;
    return false;
  }
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "can't read the catalogue " + path;
    return false;
  }
  return Parse(path, xml, error);
}

bool Catalogue::Parse(const std::string& name, const std::string& xml, std::string* error) {
  struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
  };
  // Freed on each return path. The null encoding leaves the choice to the document itself.
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) {
    *error = "out of memory while reading the catalogue " + name;
    return false;
  }
  *this = Catalogue();
  CatalogueBuilder builder{*this, 0, {}};
  XML_SetUserData(parser.get(), &builder);
  XML_SetElementHandler(parser.get(), CatalogueBuilder::Start, CatalogueBuilder::End);
  // Documents of any size are parsed in pieces that fit expat's int length.
  constexpr size_t kPiece = 1 << 20;
  // There is no loop condition because an empty document still needs one final call. With 2.5 MiB
  // the pieces are 1, 1 and 0.5 MiB, and only the third is the last.
  for (size_t at = 0;; at += kPiece) {
    const size_t n = at < xml.size() ? std::min(kPiece, xml.size() - at) : 0;
    const bool last = at + n >= xml.size();
    if (XML_Parse(parser.get(), xml.data() + at, static_cast<int>(n), last) != XML_STATUS_OK) {
      *error = "the catalogue " + name + " is not well-formed XML: " +
               XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
               std::to_string(XML_GetCurrentLineNumber(parser.get()));
      *this = Catalogue();
      return false;
    }
    if (last) break;
  }
  if (entries_.empty()) {
    *error = "the catalogue " + name + " lists no <rom> with a crc, md5 or sha1";
    return false;
  }
  return true;
}

// The hashes must be in lower case. The result points into the entry list, so the next Load or
// Parse invalidates it.
const CatalogueEntry* Catalogue::Find(const FileHashes& h, int64_t size) const {
  const std::string sizeText = std::to_string(size);
  // A field the catalogue leaves out agrees with anything; a listed one must match exactly.
  auto agrees = [&](const CatalogueEntry& e) {
    return (e.sha1.empty() || e.sha1 == h.sha1) && (e.md5.empty() || e.md5 == h.md5) &&
           (e.crc.empty() || e.crc == h.crc32) && (e.size.empty() || e.size == sizeText);
  };
  // An entry found by SHA-1 that disagrees on another field doesn't end the search: the MD5 and
  // CRC maps are still tried.
  for (const auto* index : {&bySha1_, &byMd5_, &byCrcSize_}) {
    const std::string key = index == &bySha1_  ? h.sha1
                            : index == &byMd5_ ? h.md5
                                               : CrcSizeKey(h.crc32, sizeText);
    if (auto it = index->find(key); it != index->end() && agrees(entries_[it->second])) {
      return &entries_[it->second];
    }
  }
  return nullptr;
}

}  // namespace veltor::cli
