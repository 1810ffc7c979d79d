/*
 * Keeps a side panel's summary of a game by comparing each board shown with the one before it.
 * follow works out which team's turn led from the previous board to the new one and either appends
 * it or extends the last turn when the same piece jumped on, keeping at most TURNS_SHOWN turns;
 * lines then renders the opponent, both sides' current island scores and those turns.
 */
#include "terminal/GameGlance.h"

#include "common/text/Concat.h"
#include "terminal/DisplayText.h"

namespace karvel::terminal {

namespace {

// X (team 2) is tried first, and the first team for which a turn is found is the one recorded.
constexpr Piece TEAMS[] = {2, 1};

std::string turnText(Piece team, const TurnSquares& squares) {
    // Only the first square left is named, then every landing: "  X 2C to 4A to 6C".
    std::string text = "  " + pieceToString(team) + " " + squareName(squares.left.front());
    for (const Position& square : squares.landed) {
        text += " to " + squareName(square);
    }
    return text;
}

}  // namespace

void GameGlance::follow(const Grid& grid) {
    Board board;
    board.board = grid;
    // The first board shown only becomes shown_, and an unchanged board records no turn.
    if (shown_ && shown_->board != grid) {
        for (const Piece team : TEAMS) {
            const std::optional<TurnSquares> turn = findTurn(*shown_, board, team);
            if (!turn || turn->left.empty()) {
                continue;
            }
            // A chain polled jump by jump: the piece goes on from where it landed last.
            Turn* last = turns_.empty() ? nullptr : &turns_.back();
            // Extends the last turn only when it is the same team's and the new turn starts on the
            // square where that one last landed.
            if (last && last->team == team && !last->squares.landed.empty() &&
                last->squares.landed.back() == turn->left.front()) {
                last->squares.landed.insert(last->squares.landed.end(), turn->landed.begin(),
                                            turn->landed.end());
            } else {
                turns_.push_back(Turn{team, *turn});
            }
            // The oldest turn is dropped to keep the newest TURNS_SHOWN.
            if (turns_.size() > TURNS_SHOWN) {
                turns_.erase(turns_.begin());
            }
            break;
        }
    }
    // Always stored, so the next board is compared with this one whether or not a turn was found.
    shown_ = board;
}

std::vector<std::string> GameGlance::lines() const {
    std::vector<std::string> lines;
    if (!opponent_.empty()) {
        lines.push_back(opponent_);
    }
    if (!shown_) {
        return lines;
    }
    lines.push_back(common::text::concat("Islands now: X ",
                                         std::to_string(shown_->calculateScore(2)), ", O ",
                                         std::to_string(shown_->calculateScore(1))));
    if (!turns_.empty()) {
        lines.emplace_back("Last turns:");
        for (const Turn& turn : turns_) {
            lines.push_back(turnText(turn.team, turn.squares));
        }
    }
    return lines;
}

}  // namespace karvel::terminal
