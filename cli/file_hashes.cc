/*
 * Computes SHA-1, MD5 and CRC-32 of a byte stream in one pass and gives them as lowercase hex.
 * Construction fetches the digests and starts them; data then goes through Add in pieces of any
 * size, and Finish writes the texts. After Finish, Restart must come before the next Add, and it
 * reuses the fetched digests and contexts. In SHA-1-only mode the MD5 and CRC steps are skipped.
 */
#include "cli/file_hashes.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "cli/crypto_library.h"

namespace veltor::cli {

namespace {

// Replaces the text in out, two digits a byte, high half first: 0xa7 becomes "a7".
void Hex(const unsigned char* bytes, size_t n, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.resize(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
}

}  // namespace

// The digests are fetched once: an EVP_md5() handed to each init would be
// looked up again in the provider's tables for every file.
struct HashStream::Digests {
  const CryptoFunctions& f = Crypto();
  EVP_MD* md5Type = nullptr;
  EVP_MD* sha1Type = nullptr;
  EVP_MD_CTX* md5 = nullptr;
  EVP_MD_CTX* sha1 = nullptr;

  Digests() = default;
  Digests(const Digests&) = delete;
  Digests& operator=(const Digests&) = delete;
  // Also runs when the HashStream constructor throws midway, since d_ is complete by then;
  // pointers not yet set are null.
  ~Digests() {
    f.contextFree(md5);
    f.contextFree(sha1);
    f.mdFree(md5Type);
    f.mdFree(sha1Type);
  }

  EVP_MD* Fetch(const char* name) const {
    EVP_MD* md = f.mdFetch(nullptr, name, nullptr);
    if (!md) throw std::runtime_error("libcrypto has no " + std::string(name));
    return md;
  }
  EVP_MD_CTX* NewContext() const {
    EVP_MD_CTX* c = f.contextNew();
    if (!c) throw std::runtime_error("libcrypto can't start a digest");
    return c;
  }
  void Init(EVP_MD_CTX* c, const EVP_MD* md) const {
    if (f.digestInit(c, md, nullptr) != 1) {
      throw std::runtime_error("libcrypto can't start a digest");
    }
  }
  void Finish(EVP_MD_CTX* c, std::string& out) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (f.digestFinal(c, digest, &n) != 1) throw std::runtime_error("libcrypto digest failed");
    Hex(digest, n, out);
  }
};

HashStream::HashStream(bool sha1Only)
    : d_(std::make_unique<Digests>()), sha1Only_(sha1Only), crc_(0) {
  d_->sha1Type = d_->Fetch("SHA1");
  d_->sha1 = d_->NewContext();
  if (!sha1Only_) {
    d_->md5Type = d_->Fetch("MD5");
    d_->md5 = d_->NewContext();
  }
  Restart();
}

HashStream::~HashStream() = default;

void HashStream::Restart() {
  d_->Init(d_->sha1, d_->sha1Type);
  if (sha1Only_) return;
  d_->Init(d_->md5, d_->md5Type);
  crc_ = crc32(0L, Z_NULL, 0);
}

void HashStream::Add(const uint8_t* data, size_t n) {
  d_->f.digestUpdate(d_->sha1, data, n);
  if (sha1Only_) return;
  d_->f.digestUpdate(d_->md5, data, n);
  // zlib takes the length as uInt.
  while (n > 0) {
    // At most 1 GiB a turn, so the cast can't cut the length: 2.5 GiB goes in as 1, 1 and 0.5.
    const uInt piece = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    crc_ = crc32(crc_, data, piece);
    data += piece;
    n -= piece;
  }
}

// In SHA-1-only mode out.md5 and out.crc32 keep what they held.
void HashStream::Finish(FileHashes& out) {
  d_->Finish(d_->sha1, out.sha1);
  if (sha1Only_) return;
  d_->Finish(d_->md5, out.md5);
  unsigned char crc[4];
  // Highest byte first, so the hex reads as the number with its leading zeros: 0xabcd gives
  // "0000abcd".
  for (int i = 0; i < 4; ++i) crc[i] = static_cast<unsigned char>(crc_ >> (24 - 8 * i));
  Hex(crc, sizeof crc, out.crc32);
}

FileHashes HashStream::Finish() {
  FileHashes h;
  Finish(h);
  return h;
}

// Needs a freshly started SHA-1, as bytes added earlier would count too; it starts the digest
// again at the end, so calls can follow one another without Restart.
void HashStream::Sha1Of(const uint8_t* data, size_t n, std::string& out) {
  d_->f.digestUpdate(d_->sha1, data, n);
  d_->Finish(d_->sha1, out);
  d_->Init(d_->sha1, d_->sha1Type);
}

std::string Sha1Hex(const uint8_t* data, size_t n) {
  HashStream s(true);
  std::string out;
  s.Sha1Of(data, n, out);
  return out;
}

}  // namespace veltor::cli
