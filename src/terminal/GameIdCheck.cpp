#include "terminal/GameIdCheck.h"

#include <string_view>

#include "common/code/ShortCode.h"
#include "common/uuid/Uuid.h"

namespace karvel::terminal {

namespace {

constexpr std::size_t ID_LENGTH = 36;
constexpr std::string_view AROUND = " \t\"'`";

// Where the id starts in the typed text, after what stands around it.
std::size_t idStart(const std::string& text) {
    const std::size_t first = text.find_first_not_of(AROUND);
    return first == std::string::npos ? text.size() : first;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = idStart(text);
    if (first == text.size()) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(AROUND) - first + 1);
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isIdCharacter(char c) {
    return isHexDigit(c) || c == '-';
}

// Whether `c` may stand at `place` of an id of the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx.
bool fitsAt(std::size_t place, char c) {
    switch (place) {
        case 8:
        case 13:
        case 18:
        case 23:
            return c == '-';
        default:
            return isHexDigit(c);
    }
}

// The first place in the id where it leaves that form; the id's length when all it holds fits.
std::size_t firstWrong(const std::string& id) {
    for (std::size_t place = 0; place < id.size(); ++place) {
        if (place == ID_LENGTH || !fitsAt(place, id[place])) {
            return place;
        }
    }
    return id.size();
}

std::optional<std::string> refusalOf(const std::string& id) {
    if (id.empty()) {
        return "Nothing was typed: a game id has 36 characters.";
    }
    if (id.size() != ID_LENGTH) {
        return "A game id has 36 characters; this one has " + std::to_string(id.size()) + ".";
    }
    for (const char c : id) {
        if (!isIdCharacter(c)) {
            return "A game id holds only digits, the letters a to f and dashes; \"" +
                   std::string(1, c) + "\" is none of them.";
        }
    }
    if (!common::uuid::Uuid::isV4(id)) {
        return "A game id has the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx.";
    }
    return std::nullopt;
}

// Eight symbols once the dash and blanks are left out: meant as a short code.
std::optional<std::string> codeRefusalOf(const std::string& typed) {
    std::string symbols;
    for (const char c : typed) {
        if (c != '-' && c != ' ') {
            symbols += c;
        }
    }
    if (symbols.size() != common::code::SHORT_CODE_SYMBOLS) {
        return std::nullopt;
    }
    for (const char c : symbols) {
        if (!common::code::codeSymbolOf(c)) {
            return "A short code holds only digits and the letters A to Z but U; \"" +
                   std::string(1, c) + "\" is none of them.";
        }
    }
    return std::nullopt;
}

}  // namespace

GameIdCheck checkGameId(const std::string& typed) {
    std::string id = trimmed(typed);
    if (std::optional<std::string> code = common::code::normaliseShortCode(id)) {
        return {std::move(*code), std::nullopt};
    }
    if (std::optional<std::string> refusal = codeRefusalOf(id)) {
        return {std::move(id), std::move(refusal)};
    }
    for (char& c : id) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    std::optional<std::string> refusal = refusalOf(id);
    const std::size_t wrongAt = refusal ? idStart(typed) + firstWrong(id) : 0;
    return {std::move(id), std::move(refusal), wrongAt};
}

}  // namespace karvel::terminal
