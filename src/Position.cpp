/*
 * Formats a square as text: a debug record, and the two-character name the player reads.
 */
#include "Position.h"

namespace karvel {

std::string Position::toString(const Position& p) {
    return "{x: " + std::to_string(p.x) + ", y: " + std::to_string(p.y) + "}";
}

std::string squareName(const Position& square) {
    return {static_cast<char>('1' + square.x), static_cast<char>('A' + square.y)};
}

}  // namespace karvel
