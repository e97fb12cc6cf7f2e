// libcrypto's digest functions, loaded by the first scan that hashes: every
// other command starts without the library mapped and relocated (it is the
// largest the program uses). The package still depends on it.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace veltor::cli {

struct CryptoFunctions {
  decltype(&EVP_MD_fetch) mdFetch;
  decltype(&EVP_MD_free) mdFree;
  decltype(&EVP_MD_CTX_new) contextNew;
  decltype(&EVP_MD_CTX_free) contextFree;
  decltype(&EVP_DigestInit_ex) digestInit;
  decltype(&EVP_DigestUpdate) digestUpdate;
  decltype(&EVP_DigestFinal_ex) digestFinal;
};

// What loading the library `soname` came to: every function, or `error`
// ("can't load SONAME (scan needs it for MD5 and SHA-1): REASON").
struct CryptoLoad {
  CryptoFunctions functions{};
  std::string error;  // empty when every function was found
};
CryptoLoad LoadCryptoFrom(const char* soname);

// The functions, loaded once for the whole process (any thread may ask
// first). Null with `*error` set when the library or one of its functions
// can't be loaded: "can't load libcrypto.so.3 (scan needs it for MD5 and
// SHA-1): REASON".
const CryptoFunctions* LoadCrypto(std::string* error);

// As LoadCrypto, but a failure throws std::runtime_error with that text.
const CryptoFunctions& Crypto();

}  // namespace veltor::cli
