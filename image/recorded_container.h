// ATX and PRO images opened as containers: read-only, each sector number
// the data of its first good copy, a sector without one failing to read
// with its condition as the reason.
#pragma once

#include <memory>

#include "image/container.h"
#include "image/recorded_disk.h"

namespace veltor {

// Decodes the device's file with `read` and puts the disk in its place.
Status OpenRecordedDisk(SectorDevice& dev, const char* name, ImageKind kind,
                        ReadOnlyReason whyReadOnly, RecordedDisk (*read)(std::span<const uint8_t>),
                        std::unique_ptr<Container>* out);

}  // namespace veltor
