#include "cli/crypto_library.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <stdexcept>

namespace veltor::cli {

namespace {

#define VELTOR_STRING_OF(x) #x
#define VELTOR_STRING(x) VELTOR_STRING_OF(x)
// The runtime name of the library the headers belong to, as the linker
// would have recorded it.
constexpr const char* kCryptoSoname = "libcrypto.so." VELTOR_STRING(OPENSSL_VERSION_MAJOR);

// The first function missing is the one the error names.
template <typename F>
void Resolve(void* library, const char* name, F& out, std::string& error) {
  out = reinterpret_cast<F>(::dlsym(library, name));
  if (!out && error.empty()) error = std::string("it has no ") + name;
}

}  // namespace

CryptoLoad LoadCryptoFrom(const char* soname) {
  CryptoLoad l;
  // Never closed: the digests live until the process ends.
  void* library = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    l.error = why ? why : "not found";
  } else {
    CryptoFunctions& f = l.functions;
    Resolve(library, "EVP_MD_fetch", f.mdFetch, l.error);
    Resolve(library, "EVP_MD_free", f.mdFree, l.error);
    Resolve(library, "EVP_MD_CTX_new", f.contextNew, l.error);
    Resolve(library, "EVP_MD_CTX_free", f.contextFree, l.error);
    Resolve(library, "EVP_DigestInit_ex", f.digestInit, l.error);
    Resolve(library, "EVP_DigestUpdate", f.digestUpdate, l.error);
    Resolve(library, "EVP_DigestFinal_ex", f.digestFinal, l.error);
  }
  if (!l.error.empty()) {
    l.error = std::string("can't load ") + soname + " (scan needs it for MD5 and SHA-1): " + l.error;
  }
  return l;
}

const CryptoFunctions* LoadCrypto(std::string* error) {
  static const CryptoLoad loaded = LoadCryptoFrom(kCryptoSoname);
  if (loaded.error.empty()) return &loaded.functions;
  *error = loaded.error;
  return nullptr;
}

const CryptoFunctions& Crypto() {
  std::string error;
  const CryptoFunctions* f = LoadCrypto(&error);
  if (!f) throw std::runtime_error(error);
  return *f;
}

}  // namespace veltor::cli
