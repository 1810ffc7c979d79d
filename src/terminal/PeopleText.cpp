/*
 * Builds the player-facing lines for games between two people from counts, game ends and states,
 * using pieceToString for the names of the sides.
 */
#include "terminal/PeopleText.h"

#include "common/text/Concat.h"
#include "terminal/DisplayText.h"

namespace karvel::terminal {

std::string shortCodeLine(const std::string& code) {
    return "Short code: " + code;
}

std::string watchPageLine(const std::string& url) {
    return "Watch page: " + url;
}

std::string absenceLine(std::int32_t seconds) {
    return "Your opponent has not been seen for " + std::to_string(seconds) + " s.";
}

std::string forfeitLine(const GameEnd& end, bool watched) {
    if (watched) {
        const std::string side = common::text::concat("(", pieceToString(end.forfeitedBy), ")");
        return side + (end.abandoned ? " abandoned the game." : " left the game.");
    }
    // A player sees the forfeit as the opponent's when the side that forfeited is not their own
    // team.
    if (end.forfeitedBy != end.team) {
        return end.abandoned ? "Your opponent abandoned the game." : "Your opponent left the game.";
    }
    return end.abandoned ? "You were away too long: your opponent claimed the game."
                         : "You left the game.";
}

std::string watchedStatusLine(std::int32_t currentPlayer, std::int32_t state) {
    // States 0 and 2 have their own lines; any other state value shows whose turn it is, with the
    // side in parentheses.
    if (state == 0) {
        return "Waiting for a player to join.";
    }
    if (state == 2) {
        return "The game is over.";
    }
    return common::text::concat("(", pieceToString(currentPlayer), ") to move.");
}

}  // namespace karvel::terminal
