#pragma once

#include <cstddef>

namespace karvel::terminal {

// The first of `count` entries that a list of `visible` rows shows so that the selected one is in
// view, near the middle where the list allows: it scrolls only once the entries outnumber the
// rows, and never past its end.
std::size_t firstListed(std::size_t selected, std::size_t count, std::size_t visible);

}  // namespace karvel::terminal
