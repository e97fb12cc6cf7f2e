// The hashes disk catalogues list for a file: CRC32 (zlib), MD5 and SHA-1
// (OpenSSL's libcrypto, loaded when first needed), as lower-case hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace veltor::cli {

struct FileHashes {
  std::string crc32, md5, sha1;
  bool operator==(const FileHashes&) const = default;
};

// Fed in pieces; Finish() once at the end, then Restart() for the next
// file: the digests are fetched and their contexts made once per stream.
class HashStream {
 public:
  explicit HashStream(bool sha1Only = false);
  ~HashStream();
  HashStream(const HashStream&) = delete;
  HashStream& operator=(const HashStream&) = delete;

  void Add(const uint8_t* data, size_t n);
  FileHashes Finish();
  // Into `out`'s strings (their storage kept).
  void Finish(FileHashes& out);
  void Restart();
  // The SHA-1 of a block of bytes into `out`, on a stream made sha1Only;
  // it starts over.
  void Sha1Of(const uint8_t* data, size_t n, std::string& out);

 private:
  struct Digests;
  std::unique_ptr<Digests> d_;
  bool sha1Only_;
  unsigned long crc_;
};

// The SHA-1 of a block of bytes.
std::string Sha1Hex(const uint8_t* data, size_t n);

}  // namespace veltor::cli
