#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Long texts laid out for a window's width.
namespace karvel::terminal {

// `text` with a blank after each full stop that runs straight into the next sentence
// ("moves.Pieces" becomes "moves. Pieces"); nothing else changes.
std::string separateSentences(const std::string& text);

// `text` broken into lines of at most `columns` cells: each newline of the text ends a line, a
// tab reaches the next multiple of 8 columns, and a line too long is broken at a blank, the
// blanks there dropped. Only a word longer than a whole line is cut. Each UTF-8 character is
// taken to fill one cell.
std::vector<std::string> wrapText(const std::string& text, std::size_t columns);

}  // namespace karvel::terminal
