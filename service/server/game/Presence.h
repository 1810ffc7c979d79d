#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "GameRecord.h"

namespace karvel::service::server {

// When a seat of a game between two people counts as gone: the times of silence after which it
// is reported, and after which the other player may claim the game; and how often hearing from
// a player is worth a write.
struct PresenceRules {
    std::int64_t abandonAfter = 60;  // seconds
    std::int64_t writeEvery = 3;     // seconds between two writes of one seat's time

    std::int64_t reportAfter() const { return std::min<std::int64_t>(15, abandonAfter); }
};

struct Absence {
    Piece team;
    std::int64_t seconds;  // whole seconds since the seat was last heard from
};

// The seat silent longest, once silent for `after` seconds or more, while a game between two
// people is in play; nothing otherwise.
std::optional<Absence> absenceIn(const GameRecord& game, std::int64_t now, std::int64_t after);

// Whether hearing from `team` at `now` is worth a write: its recorded time is `every` seconds
// old or older. Never in a game against the AI, where nobody waits for a person.
bool hearingDue(const GameRecord& game, Piece team, std::int64_t now, std::int64_t every);

}  // namespace karvel::service::server
