// libcrypto is loaded at run time: every function scan uses is found, and
// a library that can't be loaded is named in the error scan prints.
#include "cli/crypto_library.h"

#include <gtest/gtest.h>

#include "cli/file_hashes.h"

namespace veltor::cli {
namespace {

TEST(CryptoLibrary, LoadsEveryFunctionOnceAndHashesWithThem) {
  std::string error;
  const CryptoFunctions* first = LoadCrypto(&error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(LoadCrypto(&error), first);
  EXPECT_EQ(&Crypto(), first);
  // FIPS 180's "abc".
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(Sha1Hex(abc, sizeof abc), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(CryptoLibrary, ALibraryThatIsMissingIsNamedInTheError) {
  const CryptoLoad missing = LoadCryptoFrom("libveltor-no-such-library.so.9");
  EXPECT_EQ(missing.error.rfind("can't load libveltor-no-such-library.so.9 (scan needs it for MD5 "
                                "and SHA-1): ",
                                0),
            0u)
      << missing.error;
  EXPECT_EQ(missing.functions.digestUpdate, nullptr);
}

}  // namespace
}  // namespace veltor::cli
