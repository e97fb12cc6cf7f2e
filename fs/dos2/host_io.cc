/*
 * Moves bytes between memory and a host file in large blocks, each side keeping its own file
 * offset. The writer collects appended bytes and sends them on in one write; bytes still buffered
 * reach the file through Flush, which the destructor doesn't call. The reader serves requests from
 * its buffer or straight from the file, and both ways go through ReadFile, which keeps the offset
 * and the count left in step.
 */
#include "fs/dos2/host_io.h"

#include <algorithm>
#include <cstring>

namespace veltor {

namespace {

std::vector<uint8_t>& SpareWriteBuffer() {
  thread_local std::vector<uint8_t> spare;
  return spare;
}

}  // namespace

HostWriter::HostWriter(std::unique_ptr<RawFile> file)
    : file_(std::move(file)), buffer_(std::move(SpareWriteBuffer())) {
  buffer_.clear();
  buffer_.reserve(kHostBlockSize);
}

HostWriter::~HostWriter() {
  std::vector<uint8_t>& spare = SpareWriteBuffer();
  if (spare.capacity() < buffer_.capacity()) spare = std::move(buffer_);
}

bool HostWriter::Append(const uint8_t* data, size_t n) {
  if (failed_) return false;
  // A piece above the limit is still taken whole once the buffer is empty, so the buffer can
  // outgrow it.
  if (buffer_.size() + n > kHostWriteBlockSize && !Flush()) return false;
  buffer_.insert(buffer_.end(), data, data + n);
  return true;
}

bool HostWriter::Flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  const int64_t n = file_->WriteAt(offset_, buffer_.data(), buffer_.size());
  if (n != static_cast<int64_t>(buffer_.size())) {
    failed_ = true;
    return false;
  }
  offset_ += n;
  buffer_.clear();
  return true;
}

size_t HostReader::ReadFile(uint8_t* out, size_t want) {
  if (left_ <= 0) return 0;
  want = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(want)));
  const int64_t n = file_.ReadAt(offset_, out, want);
  if (n <= 0) {
    // The file ended early (it shrank) or can't be read: the data ends here.
    failed_ = n < 0;
    left_ = 0;
    return 0;
  }
  offset_ += n;
  // A short read counts as the end: nothing more is asked of the file.
  left_ = static_cast<size_t>(n) < want ? 0 : left_ - n;
  return static_cast<size_t>(n);
}

bool HostReader::Fill() {
  pos_ = 0;
  end_ = 0;
  if (left_ <= 0) return false;
  const size_t want = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(block_)));
  if (want > capacity_) {
    buffer_.reset(new uint8_t[want]);
    capacity_ = want;
  }
  // Successive fills ask for 64, 128, then 256 KiB.
  block_ = std::min(2 * block_, kHostReadBlock);
  end_ = ReadFile(buffer_.get(), want);
  return end_ > 0;
}

bool HostReader::AtEnd() { return pos_ == end_ && !Fill(); }

size_t HostReader::Read(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (pos_ == end_ && n - done >= block_) {
      const size_t got = ReadFile(out + done, n - done);
      if (got == 0) break;
      done += got;
      continue;
    }
    if (AtEnd()) break;
    const size_t take = std::min(n - done, end_ - pos_);
    std::memcpy(out + done, buffer_.get() + pos_, take);
    pos_ += take;
    done += take;
  }
  return done;
}

}  // namespace veltor
