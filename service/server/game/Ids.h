#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace karvel::service::server {

// Game ids: version-4 UUIDs in lower case. Player ids: 128-bit secrets as 32 lower-case hex
// digits. Both are drawn from the kernel's secure random source.
std::string newGameId();
std::string newPlayerId();

// Short join codes: 8 symbols (40 random bits) of the digits and upper-case letters without the
// look-alikes I, L, O and U, kept without the dash and shown in two groups of four.
std::string newJoinCode();
// The code as kept, from what a person typed: any case, dashes and spaces (also as %20)
// anywhere, O read as 0, I and L as 1; nothing for any other text.
std::optional<std::string> normalisedJoinCode(std::string_view typed);
// "K7QX-M2PD" for the kept "K7QXM2PD".
std::string displayedJoinCode(const std::string& code);

// Form checks, so that nothing of another shape ever reaches the database.
bool isGameId(std::string_view text);
bool isPlayerId(std::string_view text);

// Compares two secrets in time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b);

// Fills the buffer from getrandom(2); throws std::system_error if the kernel refuses.
void secureRandomBytes(unsigned char* out, std::size_t size);

}  // namespace karvel::service::server
