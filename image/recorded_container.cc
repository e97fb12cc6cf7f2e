/*
 * Opens a recorded disk by decoding its whole file and then serving the sectors from memory.
 * OpenRecordedDisk runs the format's reader, takes geometry and bytes from the result, swaps the
 * memory file into the device and hands the conditions to the container. From then on SectorFault
 * answers from those conditions.
 */
#include "image/recorded_container.h"

#include "image/gzip_image.h"
#include "platform/memory_file.h"

namespace veltor {

namespace {

class RecordedContainer : public DecodedContainer {
 public:
  RecordedContainer(const char* name, const ContainerGeometry& g, ReadOnlyReason why,
                    std::unique_ptr<RawFile> stored, RawFile* decoded, RecordedDisk recorded)
      : DecodedContainer(name, g, std::move(stored), decoded),
        why_(why),
        health_{recorded.BadSectors(), recorded.weakSectors, recorded.duplicateSectors},
        conditions_(std::move(recorded.conditions)) {}

  ReadOnlyReason WhyReadOnly() const override { return why_; }
  const char* SectorFault(int sector) const override {
    // A number outside the disk also gives nullptr, so nullptr means "no fault recorded", not
    // "this sector exists".
    if (sector < 1 || static_cast<size_t>(sector) > conditions_.size()) return nullptr;
    const SectorCondition c = conditions_[static_cast<size_t>(sector - 1)];
    return c == SectorCondition::kGood ? nullptr : SectorConditionText(c);
  }
  ContainerHealth Health() const override { return health_; }
  // Nothing is ever written to a recorded disk.
  bool Write(RawFile&, int64_t, const uint8_t*, size_t) override { return false; }

 private:
  ReadOnlyReason why_;
  // Members are initialised in the order they are declared, so this must stay above conditions_:
  // below it, BadSectors would count a moved-from list.
  ContainerHealth health_;  // counted before the conditions move here
  std::vector<SectorCondition> conditions_;
};

}  // namespace

Status OpenRecordedDisk(SectorDevice& dev, const char* name, ImageKind kind,
                        ReadOnlyReason whyReadOnly, RecordedDisk (*read)(std::span<const uint8_t>),
                        std::unique_ptr<Container>* out) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeImage(*dev.imageFile, kLargestImageBytes, bytes)) {
    return Status::Of(Result::kDamaged, MessageId::kContainerDamaged, {name, "it can't be read whole"});
  }
  RecordedDisk recorded = read(bytes);
  // The device is still unchanged here, so a file that fails to decode leaves it as it was.
  if (!recorded.ok) {
    return Status::Of(Result::kDamaged, MessageId::kContainerDamaged, {name, recorded.error});
  }
  ContainerGeometry g = FlatDiskGeometry(recorded.disk);
  g.kind = kind;
  auto decoded = std::make_unique<MemoryFile>(FlatDiskBytes(recorded.disk));
  // Taken before the move, which leaves `decoded` null; the container gets this plain pointer and
  // doesn't own the file through it.
  RawFile* held = decoded.get();
  std::unique_ptr<RawFile> stored = SwapInDecoded(dev, std::move(decoded));
  *out = std::make_unique<RecordedContainer>(name, g, whyReadOnly, std::move(stored), held,
                                             std::move(recorded));
  return Status::Ok();
}

}  // namespace veltor
