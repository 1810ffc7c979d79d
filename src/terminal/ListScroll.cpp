/*
 * Finds the list's top row by centring the selection, clamped to the last full page: 10 entries, 4
 * rows and selection 5 give min(5 - 2, 6) = 3.
 */
#include "terminal/ListScroll.h"

#include <algorithm>

namespace karvel::terminal {

std::size_t firstListed(std::size_t selected, std::size_t count, std::size_t visible) {
    const std::size_t lastTop = count > visible ? count - visible : 0;
    return std::min(selected > visible / 2 ? selected - visible / 2 : 0, lastTop);
}

}  // namespace karvel::terminal
