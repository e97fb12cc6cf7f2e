// A formatted ATR (from the fixture builder) stored in the other
// containers: DCM, ATX, PRO, gzip. Each is built from the format's own
// rules, so that a unit reading it back shows the decoded sectors are the
// ATR's.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace veltor::test {

using Bytes = std::vector<uint8_t>;

// The ATR's sectors in XFD's layout (its header left out).
Bytes SectorsOfAtr(const Bytes& atr);
// The sector `s` of an ATR in the short layout, its natural length.
Bytes AtrSector(const Bytes& atr, int s);

// A single-file DiskComm archive of the ATR's disk.
Bytes DcmOf(const Bytes& atr);
// The ATR's disk as an ATX (one track record per 18 or 26 sectors,
// interleaved); `status` gives some sectors an FDC status (e.g. $08, a CRC
// error) and a duplicate good copy after a bad one when `duplicate`.
Bytes AtxOf(const Bytes& atr, const std::map<int, uint8_t>& status = {});
// A single-density 720-sector ATR's disk as a PRO image; `status` sets
// some records' (inverted) hardware status.
Bytes ProOf(const Bytes& atr, const std::map<int, uint8_t>& status = {});
// `bytes` as one gzip member.
Bytes GzipOf(const Bytes& bytes);

}  // namespace veltor::test
