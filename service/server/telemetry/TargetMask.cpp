#include "TargetMask.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace karvel::service::server {
namespace {

// Where the routes carry ids: everything under this prefix but the routes' own words.
constexpr std::array<std::string_view, 2> kGameRoute = {"api", "game"};
constexpr std::array<std::string_view, 11> kRouteWords = {
    "", "join", "ai", "move", "pass", "leave", "hint", "analysis", "turns", "presence", "claim"};
// Elsewhere, what follows one of these words is a player id, a join code or a game id (a watch
// link ends with a game id or a short join code): the rest of the path goes.
constexpr std::array<std::string_view, 7> kBeforeSecret = {"pass",  "leave", "hint", "presence",
                                                           "claim", "code",  "watch"};

constexpr std::size_t kIdDigits = 32;  // a player id's, and a game id's without its hyphens
// Each round of decoding at least shortens an escaped text; a spelling that needs more rounds
// than this is masked whole rather than decoded at any cost.
constexpr int kDecodingRounds = 3;

bool inIdRun(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == '-';
}

std::optional<int> hexValue(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isdigit(byte) != 0) {
        return c - '0';
    }
    if (std::isxdigit(byte) != 0) {
        return std::tolower(byte) - 'a' + 10;
    }
    return std::nullopt;
}

bool isEscapeAt(std::string_view text, std::size_t at) {
    return text[at] == '%' && at + 2 < text.size() && hexValue(text[at + 1]) &&
           hexValue(text[at + 2]);
}

bool holdsEscape(std::string_view text) {
    for (std::size_t at = 0; at + 2 < text.size(); ++at) {
        if (isEscapeAt(text, at)) {
            return true;
        }
    }
    return false;
}

std::string decodedOnce(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (isEscapeAt(text, at)) {
            decoded.push_back(
                static_cast<char>(*hexValue(text[at + 1]) * 16 + *hexValue(text[at + 2])));
            at += 2;
        } else {
            decoded.push_back(text[at]);
        }
    }
    return decoded;
}

// The text percent-decoded as far as it goes within the rounds; nullopt when it would go on.
std::optional<std::string> decoded(std::string_view text) {
    std::string plain(text);
    for (int round = 0; round < kDecodingRounds && holdsEscape(plain); ++round) {
        plain = decodedOnce(plain);
    }
    if (holdsEscape(plain)) {
        return std::nullopt;
    }
    return plain;
}

// A segment or query decoded with ids masked by their shape.
std::string maskedPiece(std::string_view piece) {
    const std::optional<std::string> plain = decoded(piece);
    return plain ? withIdsMasked(*plain) : std::string("-");
}

}  // namespace

std::string withIdsMasked(std::string_view text) {
    std::string masked;
    masked.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (!inIdRun(text[at])) {
            masked.push_back(text[at++]);
            continue;
        }
        std::size_t end = at;
        std::size_t digits = 0;
        for (; end < text.size() && inIdRun(text[end]); ++end) {
            digits += text[end] == '-' ? 0 : 1;
        }
        if (digits >= kIdDigits) {
            masked.push_back('-');
        } else {
            masked.append(text.substr(at, end - at));
        }
        at = end;
    }
    return masked;
}

std::string loggableTarget(std::string_view target) {
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    std::string loggable;
    loggable.reserve(target.size());
    std::size_t index = 0;     // of the segment; the first is the empty text before the slash
    bool inGameRoute = true;   // so far the segments are those of kGameRoute
    bool afterSecret = false;  // a segment outside the game route named a secret that follows
    for (std::size_t start = 0; start <= path.size(); ++index) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, slash - start);
        const std::optional<std::string> plain = decoded(segment);
        if (index >= 1 && index <= kGameRoute.size()) {
            inGameRoute = inGameRoute && plain == kGameRoute[index - 1];
        }
        const bool routeWord =
            plain && std::find(kRouteWords.begin(), kRouteWords.end(), *plain) != kRouteWords.end();
        if (index > kGameRoute.size() && inGameRoute) {
            loggable += routeWord ? *plain : "-";
        } else if (afterSecret) {
            loggable += "-";
        } else {
            loggable += maskedPiece(segment);
            afterSecret = plain && std::find(kBeforeSecret.begin(), kBeforeSecret.end(), *plain) !=
                                       kBeforeSecret.end();
        }
        if (slash < path.size()) {
            loggable += '/';
        }
        start = slash + 1;
    }
    if (question != std::string_view::npos) {
        loggable += '?' + maskedPiece(target.substr(question + 1));
    }
    return loggable;
}

}  // namespace karvel::service::server
