#pragma once

#include <cstddef>
#include <string>

namespace karvel::terminal {

// `text` made to fit on one screen line of `columns` cells: control characters (newlines, tabs,
// Esc) become blanks, and what does not fit is cut off between two UTF-8 characters. Each
// character is taken to fill one cell.
std::string oneLine(const std::string& text, std::size_t columns);

// The cells `text` fills: one per UTF-8 character.
std::size_t cellCount(const std::string& text);

}  // namespace karvel::terminal
