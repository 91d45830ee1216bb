#include "game/replay/Playable.h"

#include "game/replay/Format1Data.h"

namespace replay {

std::optional<std::string> WhyUnplayable(const Header& head, const std::string& identity) {
  if (head.SimulationVersion != kSimulationVersion)
    return "recorded by a game of simulation version " + std::to_string(head.SimulationVersion) +
           "; this one plays version " + std::to_string(kSimulationVersion);
  // Format 1 named its data by the archives' CRCs: those of the data this identity was
  // first given to.
  const bool sameData = head.FormatVersion == 1
                            ? head.DataCrcs == kFormat1DataCrcs && identity == kFormat1DataIdentity
                            : head.DataIdentity == identity;
  if (!sameData) return std::string("recorded with other game data");
  return std::nullopt;
}

}  // namespace replay
