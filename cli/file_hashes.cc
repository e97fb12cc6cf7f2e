#include "cli/file_hashes.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace veltor::cli {

namespace {

struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdFree>;
using FetchedMd = std::unique_ptr<EVP_MD, MdFree>;

// Fetched once: an EVP_md5() handed to each init would be looked up again
// in the provider's tables for every file.
FetchedMd Fetch(const char* name) {
  FetchedMd md(EVP_MD_fetch(nullptr, name, nullptr));
  if (!md) throw std::runtime_error("libcrypto has no " + std::string(name));
  return md;
}

MdContext NewContext() {
  MdContext c(EVP_MD_CTX_new());
  if (!c) throw std::runtime_error("libcrypto can't start a digest");
  return c;
}

void Init(EVP_MD_CTX* c, const EVP_MD* md) {
  if (EVP_DigestInit_ex(c, md, nullptr) != 1) {
    throw std::runtime_error("libcrypto can't start a digest");
  }
}

void Hex(const unsigned char* bytes, size_t n, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.resize(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
}

void FinishDigest(EVP_MD_CTX* c, std::string& out) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(c, digest, &n) != 1) throw std::runtime_error("libcrypto digest failed");
  Hex(digest, n, out);
}

}  // namespace

struct HashStream::Digests {
  FetchedMd md5Type, sha1Type;
  MdContext md5, sha1;
};

HashStream::HashStream(bool sha1Only)
    : d_(std::make_unique<Digests>()), sha1Only_(sha1Only), crc_(0) {
  d_->sha1Type = Fetch("SHA1");
  d_->sha1 = NewContext();
  if (!sha1Only_) {
    d_->md5Type = Fetch("MD5");
    d_->md5 = NewContext();
  }
  Restart();
}

HashStream::~HashStream() = default;

void HashStream::Restart() {
  Init(d_->sha1.get(), d_->sha1Type.get());
  if (sha1Only_) return;
  Init(d_->md5.get(), d_->md5Type.get());
  crc_ = crc32(0L, Z_NULL, 0);
}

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

void HashStream::Finish(FileHashes& out) {
  FinishDigest(d_->sha1.get(), out.sha1);
  if (sha1Only_) return;
  FinishDigest(d_->md5.get(), out.md5);
  unsigned char crc[4];
  for (int i = 0; i < 4; ++i) crc[i] = static_cast<unsigned char>(crc_ >> (24 - 8 * i));
  Hex(crc, sizeof crc, out.crc32);
}

FileHashes HashStream::Finish() {
  FileHashes h;
  Finish(h);
  return h;
}

void HashStream::Sha1Of(const uint8_t* data, size_t n, std::string& out) {
  EVP_DigestUpdate(d_->sha1.get(), data, n);
  FinishDigest(d_->sha1.get(), out);
  Init(d_->sha1.get(), d_->sha1Type.get());
}

std::string Sha1Hex(const uint8_t* data, size_t n) {
  HashStream s(true);
  std::string out;
  s.Sha1Of(data, n, out);
  return out;
}

}  // namespace veltor::cli
