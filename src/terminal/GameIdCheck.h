#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace karvel::terminal {

// A typed game id made ready to send: blanks and quotation marks around it (as a pasted code
// may bring) taken away, letters lower-cased; or a short code in its written form ("K7QX-M2PD");
// with the reason, in plain words, why it cannot be either, when it cannot.
struct GameIdCheck {
    std::string id;
    std::optional<std::string> refusal;
    // For a refused id, where in the typed text the first wrong character stands (its end when
    // the id is only too short), for the cursor to be put there.
    std::size_t wrongAt = 0;
};

GameIdCheck checkGameId(const std::string& typed);

}  // namespace karvel::terminal
