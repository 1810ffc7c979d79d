// Working out the opponent's last turn from the boards before and after it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Board.h"
#include "TurnSquares.h"

namespace karvel {
namespace {

using Squares = std::vector<Position>;

// Each board is 32 digits read as four rows of eight, one digit per square. A Position is {x, y},
// with x the column and y the row. In the single jump, the 2 at column 0, row 2 jumps over the 1
// at (1,1) and lands at (2,0), giving left {(0,2)}, landed {(2,0)} and taken {(1,1)}.
TEST(FindTurnTest, TurnsAndBoardsThatNoTurnExplains) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        Piece mover;
        std::optional<TurnSquares> turn;
    };
    // In the loop case the piece lands back on its own square, so (0,0) is both left and landed.
    // The expected landed and taken squares are listed by row and then column, not in jump order.
    const std::vector<Case> cases{
        {"single jump",
         "00000000"
         "01000000"
         "20000000"
         "00000000",
         "00200000"
         "00000000"
         "00000000"
         "00000000",
         2, TurnSquares{{{0, 2}}, {{2, 0}}, {{1, 1}}}},
        {"chain of two jumps",
         "00000000"
         "01010000"
         "20000000"
         "00000000",
         "00000000"
         "00000000"
         "00002000"
         "00000000",
         2, TurnSquares{{{0, 2}}, {{2, 0}, {4, 2}}, {{1, 1}, {3, 1}}}},
        {"chain back to its own square",
         "21000000"
         "10100000"
         "01000000"
         "00000000",
         "20000000"
         "00000000"
         "00000000"
         "00000000",
         2,
         TurnSquares{{{0, 0}}, {{0, 0}, {2, 0}, {0, 2}, {2, 2}}, {{1, 0}, {0, 1}, {2, 1}, {1, 2}}}},
        {"team 1 moving, other pieces standing",
         "00000000"
         "11111111"
         "22222222"
         "00000000",
         "00000000"
         "10111111"
         "20222222"
         "01000000",
         1, TurnSquares{{{1, 1}}, {{1, 3}}, {{1, 2}}}},
        {"no change",
         "00000000"
         "11111111"
         "22222222"
         "00000000",
         "00000000"
         "11111111"
         "22222222"
         "00000000",
         2, std::nullopt},
        {"the other team's turn",
         "00000000"
         "01000000"
         "20000000"
         "00000000",
         "00200000"
         "00000000"
         "00000000"
         "00000000",
         1, std::nullopt},
        {"two pieces moved",
         "00000000"
         "01000010"
         "20000200"
         "00000000",
         "00200002"
         "00000000"
         "00000000"
         "00000000",
         2, std::nullopt},
        {"a piece taken out of reach",
         "00000000"
         "01000010"
         "20000000"
         "00000000",
         "00200000"
         "00000000"
         "00000000"
         "00000000",
         2, std::nullopt},
        {"a piece moved without taking",
         "00000000"
         "00000000"
         "20000000"
         "00000000",
         "00000000"
         "00000000"
         "00000000"
         "20000000",
         2, std::nullopt},
        {"the moving piece vanished",
         "00000000"
         "01000000"
         "20000000"
         "00000000",
         "00000000"
         "00000000"
         "00000000"
         "00000000",
         2, std::nullopt},
        {"a piece of the other team appeared",
         "00000000"
         "01000000"
         "20000000"
         "00000000",
         "00200000"
         "00000000"
         "00000000"
         "00000001",
         2, std::nullopt},
        {"landing on an occupied square",
         "00200000"
         "01000000"
         "20000000"
         "00000000",
         "00200000"
         "00000000"
         "00000000"
         "00000000",
         2, std::nullopt},
    };
    // nullopt is expected for a board that no single turn of the mover explains. Examples are a
    // change made by the other team, a second moved piece, a piece gone from off the jump path, or
    // a landing on a square that was already occupied.
    for (const Case& c : cases) {
        EXPECT_EQ(findTurn(Board::fromString(c.before), Board::fromString(c.after), c.mover),
                  c.turn)
            << c.name;
    }
}

TEST(FindTurnTest, EmptyTurnHasNoSquares) {
    EXPECT_TRUE(TurnSquares{}.empty());
    // A turn with only a taken square already counts as non-empty; markLastTurn in the scripted
    // display relies on empty() to print none.
    EXPECT_FALSE((TurnSquares{{}, {}, {{1, 1}}}.empty()));
}

}  // namespace
}  // namespace karvel
