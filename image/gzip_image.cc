/*
 * Recognises gzip data by its first two bytes and inflates it in 64 KB steps into one growing
 * buffer. Gunzip keeps its own count of input used, which carries it across steps and from one
 * member to the next. On failure the bytes are cleared, so a caller gets whole content or an
 * error.
 */
#include "image/gzip_image.h"

#include <zlib.h>

#include <algorithm>

namespace veltor {

bool LooksLikeGzip(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

namespace {

// One inflate stream with the gzip wrapper; ends it whatever happens.
class GzipStream {
 public:
  // 15 is the largest window; adding 16 makes zlib expect a gzip wrapper and check its trailer.
  GzipStream() { ok_ = inflateInit2(&z_, 15 + 16) == Z_OK; }
  ~GzipStream() {
    if (ok_) inflateEnd(&z_);
  }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;
  bool ok() const { return ok_; }
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

}  // namespace

Unpacked Gunzip(std::span<const uint8_t> file, size_t limit) {
  Unpacked out;
  if (!LooksLikeGzip(file)) {
    out.error = "not a gzip file";
    return out;
  }
  GzipStream stream;
  if (!stream.ok()) {
    out.error = "can't unpack: out of memory";
    return out;
  }
  z_stream& z = stream.z();
  size_t consumed = 0;
  uint8_t chunk[65536];
  for (;;) {
    const Bytef* start = file.data() + consumed;
    z.next_in = const_cast<Bytef*>(start);
    // avail_in is narrower than size_t, so a huge file is fed in pieces.
    z.avail_in = static_cast<uInt>(std::min<size_t>(file.size() - consumed, 1u << 30));
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    const int rc = inflate(&z, Z_NO_FLUSH);
    consumed += static_cast<size_t>(z.next_in - start);
    const size_t produced = sizeof chunk - z.avail_out;
    // Tested before the append, so the buffer stays within the limit.
    if (out.bytes.size() + produced > limit) {
      out.bytes.clear();
      out.error = "the image unpacks to more than " + std::to_string(limit) + " bytes";
      return out;
    }
    out.bytes.insert(out.bytes.end(), chunk, chunk + produced);
    if (rc == Z_STREAM_END) {
      // Another member may follow; anything else ends the file.
      if (!LooksLikeGzip(file.subspan(consumed))) break;
      inflateReset(&z);
      continue;
    }
    if (rc == Z_OK) continue;
    out.bytes.clear();
    // Z_BUF_ERROR means no progress: the output chunk is empty each round, so the input has run
    // out.
    out.error = rc == Z_BUF_ERROR ? "the compressed image is cut short"
                                  : std::string("the compressed image is damaged") +
                                        (z.msg ? std::string(": ") + z.msg : std::string());
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace veltor
