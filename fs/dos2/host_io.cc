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

bool HostReader::Fill() {
  buffer_.clear();
  pos_ = 0;
  if (left_ <= 0) return false;
  const size_t want = static_cast<size_t>(std::min<int64_t>(left_, kHostBlockSize));
  buffer_.resize(want);
  const int64_t n = file_.ReadAt(offset_, buffer_.data(), want);
  if (n <= 0) {
    // The file ended early (it shrank) or can't be read: the data ends here.
    failed_ = n < 0;
    buffer_.clear();
    left_ = 0;
    return false;
  }
  buffer_.resize(static_cast<size_t>(n));
  offset_ += n;
  left_ = static_cast<size_t>(n) < want ? 0 : left_ - n;
  return true;
}

bool HostReader::AtEnd() { return pos_ == buffer_.size() && !Fill(); }

size_t HostReader::Read(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n && !AtEnd()) {
    const size_t take = std::min(n - done, buffer_.size() - pos_);
    std::memcpy(out + done, buffer_.data() + pos_, take);
    pos_ += take;
    done += take;
  }
  return done;
}

}  // namespace veltor
