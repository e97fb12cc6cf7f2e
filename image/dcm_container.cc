// DCM: a DiskComm archive, decoded into memory when it opens. Changes stay
// in memory until CommitChanges, which encodes the whole disk as a new
// archive in a staged file beside the old one and renames it over it: a
// reader (or a kill) sees the old archive or the new one, never part of
// either. A split archive (NAME.DCM, NAME.DC2, ...) is read file by file
// and written back as one file.
#include "image/dcm_codec.h"

#include "image/container.h"
#include "image/gzip_image.h"
#include "image/sector_io.h"
#include "platform/memory_file.h"

namespace veltor {

namespace {

// A split archive has at most one file per pass, and its pass numbers
// have five bits.
constexpr int kMaxArchiveFiles = 32;

// The name of the file after `path` in a split archive: its last
// character counts the files (NAME.DCM, NAME.DC2, NAME.DC3, ...).
std::string NextArchiveFile(const std::string& path, int part) {
  std::string next = path;
  next.back() = static_cast<char>('0' + part % 10);
  return next;
}

class DcmContainer : public DecodedContainer {
 public:
  DcmContainer(const ContainerGeometry& g, std::unique_ptr<RawFile> stored, MemoryFile* decoded,
               int sectors, std::vector<uint8_t> archive, std::optional<FileIdentity> identity)
      : DecodedContainer("DCM", g, std::move(stored), decoded), decoded_(decoded),
        sectors_(sectors), archive_(std::move(archive)), identity_(identity) {}

  bool Write(RawFile& file, int64_t offset, const uint8_t* buffer, size_t bytes) override {
    changed_ = true;
    return Container::Write(file, offset, buffer, bytes);
  }
  Status Commit(SectorDevice& dev) override;

 private:
  FlatDisk DiskNow(int sectorSize) const;
  // Another program wrote the archive since it was read (in place, or a
  // new file under its name): storing ours would throw its change away.
  bool ChangedByAnotherProgram(HostEnv& env, const std::string& path);

  MemoryFile* decoded_;
  int sectors_;
  bool changed_ = false;
  std::vector<uint8_t> archive_;          // the archive's first file, as read or written last
  std::optional<FileIdentity> identity_;  // and which file held it
};

bool DcmContainer::ChangedByAnotherProgram(HostEnv& env, const std::string& path) {
  if (env.RegularFileIdentity(path) != identity_) return true;
  std::vector<uint8_t> now;
  RawFile* stored = StoredFile();
  return !stored || !ReadWholeImage(*stored, kLargestImageBytes, now) || now != archive_;
}

FlatDisk DcmContainer::DiskNow(int sectorSize) const {
  FlatDisk disk(sectorSize, sectors_);
  for (int s = 1; s <= sectors_; ++s) {
    const SectorPlace place = LocateSector(0, sectorSize, false, s);
    (void)decoded_->ReadAt(place.offset, disk.Sector(s), static_cast<size_t>(place.size));
  }
  return disk;
}

Status DcmContainer::Commit(SectorDevice& dev) {
  if (!changed_) return Status::Ok();
  std::string error;
  const std::vector<uint8_t> archive = EncodeDcm(DiskNow(Geometry().sectorSize), &error);
  HostEnv& env = dev.Host();
  const std::string& path = dev.imagePath;
  if (archive.empty()) {
    return Status::Of(Result::kFailed, MessageId::kContainerDamaged, {"DCM", error});
  }
  if (ChangedByAnotherProgram(env, path)) {
    return Status::Of(Result::kFailed, MessageId::kArchiveWriteFailed,
                      {"another program has changed it since it was read"});
  }
  const std::optional<int> mode = env.PermissionBits(path);
  const std::string staged = StageFile(env, path, archive, &error, mode.value_or(-1));
  if (staged.empty()) return Status::Of(Result::kHostError, MessageId::kArchiveWriteFailed, {error}, errno);
  // The new archive takes the lock before it takes the name: no other
  // program can come in between. The old file's lock is ours already.
  std::unique_ptr<RawFile> next = env.OpenFile(staged, OpenMode::kReadWrite);
  if (!next || !env.Rename(staged, path)) {
    const int reason = errno;
    next.reset();
    env.RemoveFile(staged);
    errno = reason;
    return Status::Of(Result::kHostError, MessageId::kArchiveWriteFailed,
                      {ErrnoText("can't write " + path)}, reason);
  }
  env.SyncFolder(FolderOf(path));
  SetStored(std::move(next));
  changed_ = false;
  archive_ = archive;
  identity_ = env.RegularFileIdentity(path);
  return Status::Ok();
}

int BidDcm(const ContainerProbe& probe) {
  if (!LooksLikeDcm(probe.head)) return 0;
  return kByContent + (NameEndsWith(probe.name, ".dcm") ? kByName : 0);
}

Status Damaged(const std::string& why) {
  return Status::Of(Result::kDamaged, MessageId::kContainerDamaged, {"DCM", why});
}

// Feeds the device's file, then the further files of a split archive.
Status DecodeArchive(SectorDevice& dev, DcmDecoder& decoder, std::vector<uint8_t>& first) {
  if (!ReadWholeImage(*dev.imageFile, kLargestImageBytes, first)) {
    return Damaged("it can't be read whole");
  }
  std::vector<uint8_t> bytes = first;
  for (int part = 2; decoder.Feed(bytes) == DcmDecoder::State::kNeedMore; ++part) {
    const std::string next = NextArchiveFile(dev.imagePath, part);
    std::unique_ptr<RawFile> file =
        part <= kMaxArchiveFiles ? dev.Host().OpenFile(next, OpenMode::kReadOnly) : nullptr;
    if (!file || !ReadWholeImage(*file, kLargestImageBytes, bytes)) {
      return Status::Of(Result::kHostError, MessageId::kArchivePartMissing, {next}, errno);
    }
  }
  if (decoder.state() == DcmDecoder::State::kFailed) return Damaged(decoder.Error());
  return Status::Ok();
}

Status OpenDcm(SectorDevice& dev, const ContainerProbe&, std::unique_ptr<Container>* out) {
  DcmDecoder decoder;
  std::vector<uint8_t> archive;
  if (Status s = DecodeArchive(dev, decoder, archive); !s.ok()) return s;
  const std::optional<FileIdentity> identity = dev.Host().RegularFileIdentity(dev.imagePath);
  const FlatDisk disk = decoder.TakeDisk();
  ContainerGeometry g = FlatDiskGeometry(disk);
  g.kind = kKindDcm;
  auto decoded = std::make_unique<MemoryFile>(FlatDiskBytes(disk));
  MemoryFile* held = decoded.get();
  std::unique_ptr<RawFile> stored = SwapInDecoded(dev, std::move(decoded));
  *out = std::make_unique<DcmContainer>(g, std::move(stored), held, disk.Sectors(),
                                        std::move(archive), identity);
  return Status::Ok();
}

}  // namespace

extern const ContainerUnit kDcmUnit = {"DCM", kKindDcm, BidDcm, OpenDcm};

}  // namespace veltor
