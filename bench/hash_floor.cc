// The floor a collection scan can't go below: every file read once, whole,
// and hashed with MD5, SHA-1 and CRC32 by the same libraries the scan uses,
// on N threads that each reuse one buffer and one set of digest contexts.
//   hash-floor --jobs N PATH...
// Folders are walked in full. Prints the number of files and bytes (and a
// sum of the CRCs, so the work can't be skipped), nothing else.
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

void Walk(const std::string& path, std::vector<std::string>& files) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    files.push_back(path);
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : names) Walk(path + "/" + name, files);
}

struct Totals {
  uint64_t files = 0, bytes = 0, crcs = 0;
};

void Worker(const std::vector<std::string>& files, std::atomic<size_t>& next, Totals& out) {
  EVP_MD_CTX* md5 = EVP_MD_CTX_new();
  EVP_MD_CTX* sha1 = EVP_MD_CTX_new();
  std::vector<unsigned char> buffer(1 << 20);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length;
  for (size_t i = next++; i < files.size(); i = next++) {
    const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) > buffer.size()) {
      buffer.resize(static_cast<size_t>(st.st_size));
    }
    EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
    EVP_DigestInit_ex(sha1, EVP_sha1(), nullptr);
    uLong crc = crc32(0L, Z_NULL, 0);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
      EVP_DigestUpdate(md5, buffer.data(), static_cast<size_t>(n));
      EVP_DigestUpdate(sha1, buffer.data(), static_cast<size_t>(n));
      crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
      out.bytes += static_cast<uint64_t>(n);
    }
    ::close(fd);
    EVP_DigestFinal_ex(md5, digest, &length);
    EVP_DigestFinal_ex(sha1, digest, &length);
    out.crcs += crc;
    ++out.files;
  }
  EVP_MD_CTX_free(md5);
  EVP_MD_CTX_free(sha1);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned jobs = std::thread::hardware_concurrency();
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      paths.emplace_back(argv[i]);
    }
  }
  if (paths.empty() || jobs < 1) {
    std::fprintf(stderr, "usage: hash-floor --jobs N PATH...\n");
    return 2;
  }
  std::vector<std::string> files;
  for (const std::string& p : paths) Walk(p, files);
  std::atomic<size_t> next{0};
  std::vector<Totals> totals(jobs);
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < jobs; ++j) {
    threads.emplace_back(Worker, std::cref(files), std::ref(next), std::ref(totals[j]));
  }
  Totals sum;
  for (unsigned j = 0; j < jobs; ++j) {
    threads[j].join();
    sum.files += totals[j].files;
    sum.bytes += totals[j].bytes;
    sum.crcs += totals[j].crcs;
  }
  std::printf("%llu files, %llu bytes, crc sum %llu\n", static_cast<unsigned long long>(sum.files),
              static_cast<unsigned long long>(sum.bytes), static_cast<unsigned long long>(sum.crcs));
  return 0;
}
