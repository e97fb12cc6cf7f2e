// Disk catalogues in the Logiqx XML format that ROM and disk collections
// publish: <datafile><game name="..."><rom name="..." size="..." crc="..."
// md5="..." sha1="..."/></game></datafile> (<machine> is taken like <game>).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/file_hashes.h"

namespace veltor::cli {

struct CatalogueEntry {
  std::string game;  // the game's name
  std::string rom;   // the rom's name
  // What the rom lists, lower case; empty when not given.
  std::string size, crc, md5, sha1;
};

class Catalogue {
 public:
  // Reads and parses `path` with expat; false and `*error` when the file
  // can't be read, isn't well-formed XML or lists no rom with a hash.
  bool Load(const std::string& path, std::string* error);
  // Parses a whole document held in memory (`name` goes into errors).
  bool Parse(const std::string& name, const std::string& xml, std::string* error);

  // The entry found by SHA-1, else MD5, else CRC32 and size, that agrees
  // with every hash and the size it lists; null when none.
  const CatalogueEntry* Find(const FileHashes& hashes, int64_t size) const;
  size_t Size() const { return entries_.size(); }

 private:
  friend struct CatalogueBuilder;
  std::vector<CatalogueEntry> entries_;
  std::map<std::string, size_t> bySha1_, byMd5_, byCrcSize_;
};

}  // namespace veltor::cli
