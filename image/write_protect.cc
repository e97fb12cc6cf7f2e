/*
 * Flips the write-protect bit of an open ATR image once the user agrees, changing the device's
 * flag and the header byte together before the header is written.
 */
#include "image/write_protect.h"

#include "image/sector_io.h"
#include "platform/messages.h"

namespace veltor {

Result SwitchWriteProtect(SectorDevice& device) {
  // Tests readOnly rather than Writable(), as a write-protected image must get past here to have
  // its protection removed.
  if (device.imageKind != kKindAtr || device.readOnly) return Result::kReadOnly;
  Platform& ui = device.Host();
  const MessageId question =
      device.writeProtected ? MessageId::kProtectOffQuestion : MessageId::kProtectOnQuestion;
  if (ShowBox(ui, question) != Answer::kOk) {
    return Result::kDeclined;
  }
  device.writeProtected = !device.writeProtected;
  uint8_t& flags = device.atrHeader[kAtrFlagsOffset];
  flags = static_cast<uint8_t>(device.writeProtected ? (flags | kAtrWriteProtectBit)
                                                    : (flags & ~kAtrWriteProtectBit));
  if (!WriteAtrHeader(device)) {
    ShowBox(ui, MessageId::kHeaderSaveFailed);
    return Result::kHostError;
  }
  return Result::kDone;
}

}  // namespace veltor
