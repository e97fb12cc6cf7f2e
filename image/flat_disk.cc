/*
 * Gives each sector condition a fixed phrase for messages; they are string literals, so the
 * pointer stays valid, and a value outside the enum gives "unknown".
 */
#include "image/flat_disk.h"

namespace veltor {

const char* SectorConditionText(SectorCondition condition) {
  switch (condition) {
    case SectorCondition::kGood: return "good";
    case SectorCondition::kMissing: return "record not found";
    case SectorCondition::kNoData: return "no data";
    case SectorCondition::kCrcError: return "CRC error";
    case SectorCondition::kLostData: return "lost data";
    case SectorCondition::kDeletedData: return "deleted data";
    case SectorCondition::kWeak: return "weak sector";
  }
  return "unknown";
}

}  // namespace veltor
