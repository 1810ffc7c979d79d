#include "TurnSquares.h"

#include <cstdint>
#include <map>
#include <utility>

namespace karvel {

namespace {

using SquareSet = std::uint32_t;  // bit x + 8 * y for each square

constexpr int kSquares = 32;
constexpr int kColumns = 8;

int indexOf(const Position& p) {
    return p.x + kColumns * p.y;
}

SquareSet bitOf(const Position& p) {
    return SquareSet{1} << indexOf(p);
}

Position positionOf(int index) {
    return Position{index % kColumns, index / kColumns};
}

std::vector<Position> positionsIn(SquareSet squares) {
    std::vector<Position> positions;
    for (int index = 0; index < kSquares; ++index) {
        if ((squares & (SquareSet{1} << index)) != 0) {
            positions.push_back(positionOf(index));
        }
    }
    return positions;
}

// Searches the chains of jumps from one square that take exactly the pieces the boards say
// were taken and end on the square where the piece now stands.
class ChainSearch {
public:
    explicit ChainSearch(Position last) : last_(last) {}

    // The squares landed on by every chain from `at` on `board` that takes the pieces still in
    // `toTake`; none when no chain does.
    std::optional<SquareSet> landings(const Board& board, const Position& at, SquareSet toTake) {
        if (toTake == 0) {
            return at == last_ ? std::optional<SquareSet>(0) : std::nullopt;
        }
        const auto key = std::make_pair(indexOf(at), toTake);
        if (const auto known = known_.find(key); known != known_.end()) {
            return known->second;
        }
        std::optional<SquareSet> common;
        for (const Position& to : board.getMoves(at)) {
            const SquareSet jumped = bitOf(Board::midPoint(at, to));
            if ((toTake & jumped) == 0) {
                continue;  // that piece is still on the board afterwards
            }
            Board next = board;
            next.move(Move{at, to});
            if (const auto rest = landings(next, to, toTake & ~jumped)) {
                const SquareSet path = *rest | bitOf(to);
                common = common ? (*common & path) : path;
            }
        }
        known_.emplace(key, common);
        return common;
    }

private:
    Position last_;
    std::map<std::pair<int, SquareSet>, std::optional<SquareSet>> known_;
};

}  // namespace

std::optional<TurnSquares> findTurn(const Board& before, const Board& after, Piece mover) {
    const Piece other = opposingTeamOf(mover);
    SquareSet left = 0;
    SquareSet arrived = 0;
    SquareSet taken = 0;
    for (int index = 0; index < kSquares; ++index) {
        const Position p = positionOf(index);
        const Piece was = before.pieceAt(p);
        const Piece is = after.pieceAt(p);
        if (was == is) {
            continue;
        }
        if (was == mover && is == 0) {
            left |= bitOf(p);
        } else if (was == 0 && is == mover) {
            arrived |= bitOf(p);
        } else if (was == other && is == 0) {
            taken |= bitOf(p);
        } else {
            return std::nullopt;  // no turn of `mover` makes this change
        }
    }
    if (taken == 0) {
        return std::nullopt;  // every jump takes a piece
    }
    // The piece left one square for another, or came back to where it started.
    std::vector<Position> starts;
    if (left != 0 || arrived != 0) {
        const std::vector<Position> from = positionsIn(left);
        const std::vector<Position> to = positionsIn(arrived);
        if (from.size() != 1 || to.size() != 1) {
            return std::nullopt;
        }
        starts = from;
    } else {
        starts = before.getPositions(mover);
    }
    std::optional<TurnSquares> found;
    for (const Position& start : starts) {
        const Position last = left != 0 ? positionsIn(arrived).front() : start;
        ChainSearch search(last);
        if (const auto landings = search.landings(before, start, taken)) {
            if (found) {
                return std::nullopt;  // more than one piece could have made it
            }
            found = TurnSquares{{start}, positionsIn(*landings), positionsIn(taken)};
        }
    }
    return found;
}

}  // namespace karvel
