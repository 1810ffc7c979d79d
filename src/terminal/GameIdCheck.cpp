#include "terminal/GameIdCheck.h"

#include <string_view>

#include "common/code/ShortCode.h"
#include "common/uuid/Uuid.h"

namespace karvel::terminal {

namespace {

constexpr std::size_t ID_LENGTH = 36;
constexpr std::string_view AROUND = " \t\"'`";

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(AROUND);
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(AROUND) - first + 1);
}

bool isIdCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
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
    return {std::move(id), std::move(refusal)};
}

}  // namespace karvel::terminal
