/*
 * Makes and checks the service's identifiers, all from bytes supplied by getrandom. A game id is
 * 16 random bytes with the UUID version and variant bits forced, written as dashed lower-case hex.
 * A player id is 16 bytes as plain hex. A join code is 40 bits written as 8 symbols of 5 bits
 * each, and `normalisedJoinCode` maps what people type back onto those symbols. `isGameId` and
 * `isPlayerId` accept exactly the shapes the generators produce. `sameSecret` compares player ids
 * without an early exit.
 */
#include "Ids.h"

#include <sys/random.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace karvel::service::server {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
// 32 symbols, 5 bits each.
constexpr std::string_view kCodeSymbols = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t kCodeLength = 8;

// High nibble first: the byte 0xA7 becomes "a7". Output is always twice the byte count.
std::string toHex(const unsigned char* bytes, std::size_t size) {
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(kHexDigits[bytes[i] >> 4U]);
        text.push_back(kHexDigits[bytes[i] & 0x0fU]);
    }
    return text;
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

void secureRandomBytes(unsigned char* out, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        // getrandom may fill fewer bytes than asked, so the loop continues from where the last
        // call stopped. An interrupted call is retried, and any other error throws.
        const ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
}

std::string newGameId() {
    std::array<unsigned char, 16> bytes{};
    secureRandomBytes(bytes.data(), bytes.size());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0fU) | 0x40U);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3fU) | 0x80U);  // RFC 4122 variant
    const std::string hex = toHex(bytes.data(), bytes.size());
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' +
           hex.substr(16, 4) + '-' + hex.substr(20);
}

std::string newPlayerId() {
    std::array<unsigned char, 16> bytes{};
    secureRandomBytes(bytes.data(), bytes.size());
    return toHex(bytes.data(), bytes.size());
}

std::string newJoinCode() {
    // 8 symbols × 5 bits = 40 bits = 5 bytes, which fit in the 64-bit accumulator.
    std::array<unsigned char, kCodeLength * 5 / 8> bytes{};
    secureRandomBytes(bytes.data(), bytes.size());
    std::uint64_t bits = 0;
    for (const unsigned char byte : bytes) {
        bits = (bits << 8U) | byte;
    }
    std::string code(kCodeLength, '0');
    for (std::size_t i = 0; i < kCodeLength; ++i) {
        // The bytes are packed big-endian, so symbol 0 takes bits 39–35 (shift 35) and symbol 7
        // takes bits 4–0 (shift 0).
        code[i] = kCodeSymbols[(bits >> (5U * (kCodeLength - 1 - i))) & 0x1fU];
    }
    return code;
}

std::optional<std::string> normalisedJoinCode(std::string_view typed) {
    std::string code;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        // A "%20" left in the text from a URL is skipped as a space, by jumping past its last two
        // characters.
        if (typed.substr(i, 3) == "%20") {
            i += 2;
            continue;
        }
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(typed[i])));
        if (c == '-' || c == ' ') {
            continue;
        }
        // Look-alikes are mapped after upper-casing, so 'o', 'i' and 'l' also map. 'U' has no
        // mapping and is not a symbol, so it is refused. A ninth symbol is refused rather than cut
        // off.
        c = c == 'O' ? '0' : (c == 'I' || c == 'L' ? '1' : c);
        if (kCodeSymbols.find(c) == std::string_view::npos || code.size() == kCodeLength) {
            return std::nullopt;
        }
        code.push_back(c);
    }
    // "k7qx m2pd" gives "K7QXM2PD". A code with fewer than 8 symbols gives nothing.
    return code.size() == kCodeLength ? std::optional<std::string>(code) : std::nullopt;
}

std::string displayedJoinCode(const std::string& code) {
    // Expects the 8-symbol form kept by `normalisedJoinCode` or `newJoinCode`.
    return code.substr(0, kCodeLength / 2) + '-' + code.substr(kCodeLength / 2);
}

bool isGameId(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (dashPlace ? text[i] != '-' : !isLowerHex(text[i])) {
            return false;
        }
    }
    // Byte 6 lands at text position 14 and byte 8 at position 19, counting the dashes before them.
    // The forced variant bits leave only 8, 9, a or b there.
    const char variant = text[19];
    return text[14] == '4' &&
           (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

bool isPlayerId(std::string_view text) {
    if (text.size() != 32) {
        return false;
    }
    for (const char c : text) {
        if (!isLowerHex(c)) {
            return false;
        }
    }
    return true;
}

bool sameSecret(std::string_view a, std::string_view b) {
    // The length of a secret is public (always 32); only its content must not leak.
    if (a.size() != b.size()) {
        return false;
    }
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Differences are OR-ed over every position, so the loop does the same work whether the
        // strings differ at the first character or not at all.
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    }
    // Keep the compiler from turning the loop into an early-exit comparison.
    volatile unsigned result = difference;
    return result == 0;
}

}  // namespace karvel::service::server
