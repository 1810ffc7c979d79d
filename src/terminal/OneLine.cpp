/*
 * Fits text to one screen line by counting UTF-8 lead bytes as cells, and cellCount counts the
 * same way, so the cellCount of a oneLine result never exceeds `columns`.
 */
#include "terminal/OneLine.h"

#include <algorithm>

namespace karvel::terminal {

namespace {

bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

bool isControl(unsigned char byte) {
    return byte < 0x20U || byte == 0x7FU;
}

}  // namespace

std::string oneLine(const std::string& text, std::size_t columns) {
    std::string line;
    std::size_t characters = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!isContinuationByte(byte)) {
            // The check is made only at a lead byte, so a character's continuation bytes always
            // stay with it.
            if (characters == columns) {
                break;
            }
            ++characters;
        }
        line += isControl(byte) ? ' ' : c;
    }
    return line;
}

std::size_t cellCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return !isContinuationByte(static_cast<unsigned char>(c));
    }));
}

}  // namespace karvel::terminal
