/*
 * Decides from the per-seat "last heard" times when a player in a game between two people counts
 * as absent, and when a fresh contact is worth writing down. Games against the AI and games not in
 * play never report an absence.
 */
#include "Presence.h"

namespace karvel::service::server {

std::optional<Absence> absenceIn(const GameRecord& game, std::int64_t now, std::int64_t after) {
    if (game.state != GamePhase::inPlay || game.aiTeam != 0) {
        return std::nullopt;
    }
    // On equal times, team 1 is the one reported.
    const Piece longest = heardOf(game, 1) <= heardOf(game, 2) ? 1 : 2;
    const std::int64_t silent = now - heardOf(game, longest);
    return silent >= after ? std::optional<Absence>(Absence{longest, silent}) : std::nullopt;
}

bool hearingDue(const GameRecord& game, Piece team, std::int64_t now, std::int64_t every) {
    // A team of 0, which matched no seat, never triggers a write.
    return game.aiTeam == 0 && (team == 1 || team == 2) && now - heardOf(game, team) >= every;
}

}  // namespace karvel::service::server
