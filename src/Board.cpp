/*
 * Holds a 4-by-8 grid of piece codes and applies the jump rules and island scoring to it. Boards
 * are built from, and turned back into, a 32-character text form with one character per square in
 * row-major order, and clone copies through that text. Move generation tries the eight two-square
 * jumps in a fixed order and keeps those that land on an empty square over a piece of another
 * code. Scoring runs a breadth-first search over the eight neighbours to find each group of a
 * team's pieces that touches no other piece code, then sums points by group size.
 */
#include "Board.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "PieceTools.h"
#include "error/NotIslandError.h"
#include "error/OccupiedSpaceError.h"

namespace karvel {

namespace {

// Sizes come from the Grid and Row types (4 rows of 8, so 32 squares), and the square arrays and
// text length depend on them.
constexpr std::size_t kRows = std::tuple_size_v<Grid>;
constexpr std::size_t kColumns = std::tuple_size_v<Row>;
constexpr std::size_t kSquares = kRows * kColumns;

// Jump landings, tried in this order so that every move list comes out in menu order.
constexpr std::array<Position, 8> kJumpOffsets{{
    {-2, -2},
    {0, -2},
    {2, -2},
    {-2, 0},
    {2, 0},
    {-2, 2},
    {0, 2},
    {2, 2},
}};

// The eight neighbours, in the same order as the jumps.
constexpr std::array<Position, 8> kNeighbourOffsets{{
    {-1, -1},
    {0, -1},
    {1, -1},
    {-1, 0},
    {1, 0},
    {-1, 1},
    {0, 1},
    {1, 1},
}};

// A square's place in the text form; only valid for squares on the board.
std::size_t squareIndex(const Position& p) {
    // Row-major, matching fromString: x 3, y 1 gives 1 * 8 + 3 = 11.
    return static_cast<std::size_t>(p.y) * kColumns + static_cast<std::size_t>(p.x);
}

// Writes are dropped off the board, so no caller can ever write outside the grid.
void setSquare(Board& board, const Position& p, Piece piece) {
    if (board.isInBounds(p)) {
        board.board[static_cast<std::size_t>(p.y)][static_cast<std::size_t>(p.x)] = piece;
    }
}

// The coordinate halfway from a to b, rounded towards plus infinity. Worked in 64 bits so that
// far-off positions cannot overflow.
std::int32_t midCoordinate(std::int32_t a, std::int32_t b) {
    // Example: a 0, b 3 gives difference -3, floorHalf -2, half 2, result 0 + 2 = 2; a 3, b 0
    // gives difference 3, half 1, result 3 - 1 = 2, so both directions meet on the same square.
    const std::int64_t difference = std::int64_t{a} - std::int64_t{b};
    // floor((a - b) / 2) for either sign
    const std::int64_t floorHalf = difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
    const std::int64_t half = floorHalf < 0 ? -floorHalf : floorHalf;
    if (b < a) {
        return static_cast<std::int32_t>(a - half);
    }
    if (a < b) {
        return static_cast<std::int32_t>(a + half);
    }
    return a;
}

std::int64_t distance(std::int32_t a, std::int32_t b) {
    // The difference is taken in 64 bits, so the most negative and most positive 32-bit values can
    // be compared without overflow.
    return std::llabs(std::int64_t{a} - std::int64_t{b});
}

}  // namespace

Board::Board() = default;

Board Board::fromString(const std::string& text) {
    Board result;
    // Text shorter than 32 characters leaves the remaining squares as the default Board has them.
    const std::size_t used = text.size() < kSquares ? text.size() : kSquares;
    for (std::size_t k = 0; k < used; ++k) {
        // Character k goes to row k / 8, column k % 8; for example, k 9 lands in row 1, column 1.
        result.board[k / kColumns][k % kColumns] =
            PieceTools::fromString(std::string_view(text).substr(k, 1));
    }
    return result;
}

Board Board::newGame() {
    // Rows A and D are all '0', row B is all '1' and row C is all '2', eight characters each.
    return fromString("00000000111111112222222200000000");
}

std::string Board::toString() const {
    std::string text;
    text.reserve(kSquares);
    for (const Row& row : board) {
        for (const Piece piece : row) {
            text += PieceTools::toString(piece);
        }
    }
    return text;
}

Board Board::clone() const {
    return fromString(toString());
}

Piece Board::pieceAt(const Position& p) const {
    if (!isInBounds(p)) {
        return 0;
    }
    return board[static_cast<std::size_t>(p.y)][static_cast<std::size_t>(p.x)];
}

bool Board::isInBounds(const Position& p) const {
    const auto rows = static_cast<std::int64_t>(board.size());
    const auto columns = static_cast<std::int64_t>(board[0].size());
    return p.x > -1 && p.x < columns && p.y > -1 && p.y < rows;
}

std::vector<Position> Board::getPositions(Piece team) const {
    std::vector<Position> positions;
    if (team == 0) {
        return positions;
    }
    for (std::size_t y = 0; y < kRows; ++y) {
        for (std::size_t x = 0; x < kColumns; ++x) {
            if (board[y][x] == team) {
                positions.push_back(
                    Position::_new(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
            }
        }
    }
    return positions;
}

Position Board::midPoint(const Position& a, const Position& b) {
    return Position::_new(midCoordinate(a.x, b.x), midCoordinate(a.y, b.y));
}

bool Board::isValidMove(const Move& m) const {
    const Piece moving = pieceAt(m.from);
    if (pieceAt(m.to) != 0) {
        return false;
    }
    const std::int64_t dx = distance(m.from.x, m.to.x);
    const std::int64_t dy = distance(m.from.y, m.to.y);
    // Only straight or diagonal jumps of two pass: the larger distance must be 2 and neither may
    // be 1, so (0,0) to (2,1) fails while (0,0) to (2,2) or (0,2) passes.
    if ((dx > dy ? dx : dy) != 2 || dx == 1 || dy == 1) {
        return false;
    }
    return pieceAt(midPoint(m.from, m.to)) == opposingTeamOf(moving);
}

std::vector<Position> Board::getMoves(const Position& p) const {
    std::vector<Position> moves;
    const Piece moving = pieceAt(p);
    if (moving == 0) {
        return moves;  // also every square off the board
    }
    for (const Position& offset : kJumpOffsets) {
        const Position to = Position::add(p, offset);
        // Off-board landings are skipped before pieceAt, which would read them as empty.
        if (!isInBounds(to) || pieceAt(to) != 0) {
            continue;
        }
        const Piece jumped = pieceAt(midPoint(p, to));
        // Any non-empty piece whose code differs from the mover's can be jumped; an empty square
        // or the mover's own code cannot.
        if (jumped != 0 && jumped != moving) {
            moves.push_back(to);
        }
    }
    return moves;
}

std::vector<Position> Board::getPositionsWithMoves(Piece team) const {
    std::vector<Position> movable;
    for (const Position& p : getPositions(team)) {
        if (!getMoves(p).empty()) {
            movable.push_back(p);
        }
    }
    return movable;
}

bool Board::hasAnyMoreMoves(Piece team) const {
    for (const Position& p : getPositions(team)) {
        // Stops at the first piece with a jump, unlike getPositionsWithMoves, which checks every
        // piece.
        if (!getMoves(p).empty()) {
            return true;
        }
    }
    return false;
}

void Board::move(const Move& m) {
    // Only the landing square is checked here; nothing else about the jump is tested.
    const Piece occupant = pieceAt(m.to);
    if (occupant != 0) {
        throw error::OccupiedSpaceError(m.to, occupant);
    }
    // The moving piece is read from m.from on the next line, so m.from is emptied only after that
    // copy.
    setSquare(*this, midPoint(m.from, m.to), 0);
    setSquare(*this, m.to, pieceAt(m.from));
    setSquare(*this, m.from, 0);
}

std::vector<Position> Board::getIsland(const Position& start) const {
    // An empty or off-board start reads as 0 and is refused, naming the start square.
    const Piece team = pieceAt(start);
    if (team == 0) {
        throw error::NotIslandError(start);
    }
    // Every square reached here is on the board, so its index stands in for its text key.
    std::array<bool, kSquares> members{};
    // members keeps a square from entering the island twice; expanded keeps a square that was
    // queued more than once from being searched again.
    std::array<bool, kSquares> expanded{};
    std::vector<Position> island{start};
    std::deque<Position> queue{start};
    members[squareIndex(start)] = true;

    while (!queue.empty()) {
        const Position current = queue.front();
        queue.pop_front();
        if (expanded[squareIndex(current)]) {
            continue;
        }
        expanded[squareIndex(current)] = true;
        for (const Position& offset : kNeighbourOffsets) {
            const Position neighbour = Position::add(current, offset);
            if (!isInBounds(neighbour)) {
                continue;
            }
            const Piece code = pieceAt(neighbour);
            if (code == team) {
                if (!members[squareIndex(neighbour)]) {
                    members[squareIndex(neighbour)] = true;
                    island.push_back(neighbour);
                }
                queue.push_back(neighbour);
            } else if (code != 0) {
                // An adjacent piece of any other non-zero code ends the whole search at once,
                // naming that square, while empty squares simply bound the island.
                throw error::NotIslandError(neighbour);
            }
        }
    }
    return island;
}

std::vector<std::vector<Position>> Board::getIslands(Piece team) const {
    std::array<bool, kSquares> seen{};
    std::vector<std::vector<Position>> islands;
    for (const Position& p : getPositions(team)) {
        if (seen[squareIndex(p)]) {
            continue;
        }
        seen[squareIndex(p)] = true;
        std::vector<Position> island;
        // When the group is refused, only p is marked, so each remaining piece of that group is
        // tried and refused in turn; either way, the group yields no island.
        try {
            island = getIsland(p);
        } catch (const error::NotIslandError&) {
            continue;  // the group touches the other team and is no island
        }
        for (const Position& member : island) {
            seen[squareIndex(member)] = true;
        }
        islands.push_back(std::move(island));
    }
    return islands;
}

int Board::islandPoints(std::size_t size) {
    constexpr std::size_t LARGEST_SCORING = 5;
    return size >= 1 && size <= LARGEST_SCORING ? 2 * static_cast<int>(size) - 1 : 0;
}

int Board::calculateScore(Piece team) const {
    int score = 0;
    // A group touching the other team is absent from getIslands and adds nothing; for example,
    // islands of 1 and 3 pieces score 1 + 5 = 6.
    for (const std::vector<Position>& island : getIslands(team)) {
        score += islandPoints(island.size());
    }
    return score;
}

}  // namespace karvel
