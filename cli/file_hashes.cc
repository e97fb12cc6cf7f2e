#include "cli/file_hashes.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace veltor::cli {

namespace {

struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdFree>;

MdContext NewContext(const EVP_MD* md) {
  MdContext c(EVP_MD_CTX_new());
  if (!c || EVP_DigestInit_ex(c.get(), md, nullptr) != 1) {
    throw std::runtime_error("libcrypto can't start a digest");
  }
  return c;
}

std::string Hex(const unsigned char* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

std::string FinishDigest(EVP_MD_CTX* c) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(c, digest, &n) != 1) throw std::runtime_error("libcrypto digest failed");
  return Hex(digest, n);
}

}  // namespace

struct HashStream::Digests {
  MdContext md5, sha1;
};

HashStream::HashStream(bool sha1Only)
    : d_(std::make_unique<Digests>()), sha1Only_(sha1Only), crc_(crc32(0L, Z_NULL, 0)) {
  d_->sha1 = NewContext(EVP_sha1());
  if (!sha1Only_) d_->md5 = NewContext(EVP_md5());
}

HashStream::~HashStream() = default;

void HashStream::Add(const uint8_t* data, size_t n) {
  EVP_DigestUpdate(d_->sha1.get(), data, n);
  if (sha1Only_) return;
  EVP_DigestUpdate(d_->md5.get(), data, n);
  // zlib takes the length as uInt.
  while (n > 0) {
    const uInt piece = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    crc_ = crc32(crc_, data, piece);
    data += piece;
    n -= piece;
  }
}

FileHashes HashStream::Finish() {
  FileHashes h;
  h.sha1 = FinishDigest(d_->sha1.get());
  if (!sha1Only_) {
    h.md5 = FinishDigest(d_->md5.get());
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", crc_ & 0xFFFFFFFFul);
    h.crc32 = text;
  }
  return h;
}

std::string Sha1Hex(const uint8_t* data, size_t n) {
  HashStream s(true);
  s.Add(data, n);
  return s.Finish().sha1;
}

}  // namespace veltor::cli
