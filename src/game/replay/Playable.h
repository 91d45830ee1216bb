// Whether this game can play a replay back as it was recorded: the same simulation, and
// the same data as far as play reads it.
#pragma once
#include <optional>
#include <string>

#include "game/replay/ReplayFile.h"

namespace replay {

// Why a replay of this header cannot be played on data of `identity`, in a few words
// ("recorded with other game data"); nothing when it can.
std::optional<std::string> WhyUnplayable(const Header& head, const std::string& identity);

}  // namespace replay
