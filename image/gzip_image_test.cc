/*
 * Checks Gunzip against members made here with zlib's own deflate. One test covers what must
 * unpack, including joined members with bytes after them; the other covers what must be refused,
 * down to the exact error text and an empty result. Inputs are built in memory from fixed seeds,
 * so every run sees the same bytes.
 */
#include "image/gzip_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace veltor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// `bytes` as one gzip member, as gzip writes it.
Bytes Gzip(const Bytes& bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // deflate is called once with Z_FINISH, so the buffer must have room for the whole member.
  Bytes out(deflateBound(&z, bytes.size()) + 64);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes Noise(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(random());
  return b;
}

TEST(GzipImage, UnpacksTheWholeInnerFile) {
  // More than one 64 KB chunk, and noise hardly compresses, so Gunzip has to loop over both input
  // and output.
  Bytes image = Noise(92176, 1);
  image[0] = 0x96, image[1] = 0x02;
  const Bytes packed = Gzip(image);
  EXPECT_TRUE(LooksLikeGzip(packed));
  const Unpacked got = Gunzip(packed);
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.bytes, image);

  // Members one after another are one file; bytes that are no member end it.
  Bytes two = Gzip({1, 2, 3});
  const Bytes second = Gzip({4, 5});
  two.insert(two.end(), second.begin(), second.end());
  // Zeros don't start with the gzip mark, so they must be ignored and not reported as damage.
  two.insert(two.end(), {0, 0, 0, 0});
  const Unpacked joined = Gunzip(two);
  ASSERT_TRUE(joined.ok) << joined.error;
  EXPECT_EQ(joined.bytes, (Bytes{1, 2, 3, 4, 5}));
}

TEST(GzipImage, DamagedCutAndOversizedFilesAreRefused) {
  const Bytes image = Noise(5000, 2);
  Bytes cut = Gzip(image);
  cut.resize(cut.size() / 2);
  Bytes badSum = Gzip(image);
  // The trailer is four bytes of CRC and four of length, so size - 6 is the CRC's third byte. The
  // data itself still inflates.
  badSum[badSum.size() - 6] ^= 0xFF;  // the CRC-32 in the trailer
  // One byte over the default limit of 16 + 65535 * 256 = 16776976.
  Bytes bomb = Gzip(Bytes(kLargestImageBytes + 1, 0));  // a few KB that unpack past the cap
  struct Case {
    const char* name;
    Bytes file;
    std::string error;
  };
  const Case cases[] = {
      {"cut", cut, "the compressed image is cut short"},
      {"checksum", badSum, "the compressed image is damaged: incorrect data check"},
      {"bomb", bomb, "the image unpacks to more than 16776976 bytes"},
      {"not gzip", {0x96, 0x02, 0x00}, "not a gzip file"},
  };
  for (const Case& c : cases) {
    const Unpacked got = Gunzip(c.file);
    EXPECT_FALSE(got.ok) << c.name;
    EXPECT_EQ(got.error, c.error) << c.name;
    EXPECT_TRUE(got.bytes.empty()) << c.name;
  }
  EXPECT_LT(bomb.size(), 40000u) << "the cap is what stops it, not the file's size";
  EXPECT_TRUE(Gunzip(Gzip(Bytes(100, 7)), 100).ok) << "exactly the cap is allowed";
  EXPECT_FALSE(Gunzip(Gzip(Bytes(101, 7)), 100).ok);
}

}  // namespace
}  // namespace veltor::test
