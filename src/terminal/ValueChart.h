#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace karvel::terminal {

// The value of a game drawn as bars from a zero line: X ahead above it, O ahead below, one
// column per moment (the opening, then the end of each turn), with the scale in a gutter on the
// left. Rows from the top: X's margin at the top ("X+4"), a row, the zero line ("0"), a row, O's
// margin at the bottom ("O+4"). Each of the four bar rows holds two half-block steps, so a bar
// is |value| * 4 / top half-rows high, rounded up so that any margin shows.
struct ValueChart {
    std::vector<std::string> rows;  // UTF-8, one cell per character
    std::size_t firstColumn = 0;    // the screen column of the opening, past the gutter
};

// `values` are X's final margin with perfect play, the opening's first; the top of the scale is
// the largest margin among them, 1 at least.
ValueChart valueChart(const std::vector<int>& values);

}  // namespace karvel::terminal
