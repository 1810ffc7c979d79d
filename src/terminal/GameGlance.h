#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Board.h"
#include "TurnSquares.h"

namespace karvel::terminal {

// The game at a glance, for a side panel beside the board: who the opponent is, the islands
// each side would score if the game ended now, and the last turns in the menus' square names.
// The turns are read from the boards shown one after the other, so that the player's own
// turns, the opponent's and a watched game's are told alike.
class GameGlance {
public:
    // At most this many turns are kept, the newest last.
    static constexpr std::size_t TURNS_SHOWN = 4;

    // "Level: Hard", "vs a person", "Watching"; "" when not known.
    void setOpponent(const std::string& opponent) { opponent_ = opponent; }
    const std::string& opponent() const { return opponent_; }

    // A board as shown: a change from the last one is a turn, or goes on with the last turn
    // when the same piece jumped on.
    void follow(const Grid& grid);

    // The panel's lines: the opponent (when known), the islands, then the last turns.
    std::vector<std::string> lines() const;

private:
    struct Turn {
        Piece team = 0;
        TurnSquares squares;
    };
    std::string opponent_;
    std::optional<Board> shown_;
    std::vector<Turn> turns_;
};

}  // namespace karvel::terminal
