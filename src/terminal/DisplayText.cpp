/*
 * Gives the terminal's text forms of pieces, squares, whole boards, AI levels and the play-again
 * item, and the square-to-menu-index mapping the board marks use.
 */
#include "terminal/DisplayText.h"

namespace karvel::terminal {

std::string pieceToString(Piece piece) {
    switch (piece) {
        case 0:
            return " ";
        case 1:
            return "O";
        case 2:
            return "X";
        default:
            return "";
    }
}

std::string positionToString(const Position& position) {
    // x 2, y 1 gives "B3", whereas getChoice labels the same square with its digit first.
    return std::string(ROW_IDS[position.y]) + COL_IDS[position.x];
}

std::string boardToString(const Grid& grid) {
    std::string text;
    // Rows in the grid's order, one character per piece; a piece of unknown value adds nothing, so
    // the text is then shorter than one character per square.
    for (const Row& row : grid) {
        for (const Piece piece : row) {
            text += pieceToString(piece);
        }
    }
    return text;
}

int choice(const Position& position) {
    return position.x + 8 * position.y;
}

std::string levelName(std::int32_t level) {
    switch (level) {
        case 0:
            return "Easy";
        case 1:
            return "Medium";
        default:
            // Any level other than 0 or 1 is named Hard.
            return "Hard";
    }
}

std::string sameAgainLabel(StartChoice start, std::int32_t level, std::int32_t side) {
    switch (start) {
        case StartChoice::AI:
            return "Same again (" + levelName(level) + ", as " + pieceToString(side) + ")";
        case StartChoice::JOIN:
            return "Same again (join a game)";
        default:
            // Any start choice other than AI or JOIN is taken as a created game against a person.
            return "Same again (vs a person, as " + pieceToString(side) + ")";
    }
}

}  // namespace karvel::terminal
