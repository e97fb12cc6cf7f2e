// gzip around an ATR or XFD (.atr.gz, .atz, .xfd.gz, .xfz): unpacked into
// memory when it opens (image/gzip_image.h), then read as the ATR or XFD
// it holds. Read-only: changing it would mean compressing it anew.
#include "image/gzip_image.h"

#include "image/container.h"
#include "image/sector_io.h"
#include "platform/memory_file.h"

namespace veltor {

namespace {

// Sectors as the inner ATR or XFD places them; never written.
class GzipContainer : public DecodedContainer {
 public:
  using DecodedContainer::DecodedContainer;
  ReadOnlyReason WhyReadOnly() const override { return ReadOnlyReason::kCompressed; }
  bool Write(RawFile&, int64_t, const uint8_t*, size_t) override { return false; }
};

int BidGzip(const ContainerProbe& probe) {
  if (!LooksLikeGzip(probe.head)) return 0;
  const bool named = NameEndsWith(probe.name, ".gz") || NameEndsWith(probe.name, ".atz") ||
                     NameEndsWith(probe.name, ".xfz");
  return kByContent + (named ? kByName : 0);
}

// The name the inner file had: "disk.atr.gz" -> "disk.atr", "disk.atz" ->
// "disk.atr", "disk.xfz" -> "disk.xfd".
std::string InnerName(std::string_view name) {
  std::string inner(name);
  if (NameEndsWith(name, ".gz")) {
    inner.resize(inner.size() - 3);
  } else if (NameEndsWith(name, ".atz")) {
    inner.replace(inner.size() - 4, 4, ".atr");
  } else if (NameEndsWith(name, ".xfz")) {
    inner.replace(inner.size() - 4, 4, ".xfd");
  }
  return inner;
}

Status Damaged(const std::string& why) {
  return Status::Of(Result::kDamaged, MessageId::kContainerDamaged, {"gzip", why});
}

Status OpenGzip(SectorDevice& dev, const ContainerProbe& probe, std::unique_ptr<Container>* out) {
  std::vector<uint8_t> packed;
  // Deflate never grows stored data by more than a few bytes per block.
  if (!ReadWholeImage(*dev.imageFile, kLargestImageBytes + kLargestImageBytes / 64, packed)) {
    return Damaged("it can't be read whole");
  }
  Unpacked unpacked = Gunzip(packed);
  if (!unpacked.ok) return Damaged(unpacked.error);
  const std::string name = InnerName(probe.name);
  const ContainerProbe inner{
      std::span<const uint8_t>(unpacked.bytes.data(), std::min(unpacked.bytes.size(), kProbeBytes)),
      static_cast<int64_t>(unpacked.bytes.size()), name};
  const ContainerUnit* unit = ChooseContainer(inner, /*allowGzip=*/false);
  const std::string_view kind = unit ? unit->name : "";
  if (kind != "ATR" && kind != "XFD") return Status::Of(Result::kFailed, MessageId::kUnknownImageKind);
  std::unique_ptr<Container> opened;
  if (Status s = (kind == "ATR" ? OpenAtr : OpenXfd)(dev, inner, &opened); !s.ok()) return s;
  ContainerGeometry g = opened->Geometry();
  g.kind = kKindGzip;
  auto decoded = std::make_unique<MemoryFile>(std::move(unpacked.bytes));
  RawFile* held = decoded.get();
  std::unique_ptr<RawFile> stored = SwapInDecoded(dev, std::move(decoded));
  *out = std::make_unique<GzipContainer>(std::string(kind) + " (gzip)", g, std::move(stored), held);
  return Status::Ok();
}

}  // namespace

extern const ContainerUnit kGzipUnit = {"gzip", kKindGzip, BidGzip, OpenGzip};

}  // namespace veltor
