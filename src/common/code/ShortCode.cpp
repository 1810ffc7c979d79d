/*
 * Reads a short code as typed into its written form. Each character is upper-cased, the
 * look-alikes o, i and l are read as 0, 1 and 1, and blanks and dashes are skipped. Exactly eight
 * symbols must remain, which are split into two groups of four: "k7qx m2pd" gives "K7QX-M2PD".
 */
#include "common/code/ShortCode.h"

namespace karvel::common::code {

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What a typed character stands for: look-alikes read as the digits they resemble.
char readAs(char c) {
    switch (c) {
        case 'O':
            return '0';
        case 'I':
        case 'L':
            return '1';
        default:
            return c;
    }
}

bool isCodeSymbol(char c) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O' && c != 'U';
    return digit || letter;
}

}  // namespace

std::optional<char> codeSymbolOf(char typed) {
    const char symbol = readAs(upper(typed));
    return isCodeSymbol(symbol) ? std::optional<char>(symbol) : std::nullopt;
}

std::optional<std::string> normaliseShortCode(std::string_view typed) {
    std::string symbols;
    for (const char c : typed) {
        if (c == '-' || c == ' ') {
            continue;
        }
        const std::optional<char> symbol = codeSymbolOf(c);
        // A ninth symbol, or any character that is no symbol, ends the read at once without
        // scanning the rest.
        if (!symbol || symbols.size() == SHORT_CODE_SYMBOLS) {
            return std::nullopt;
        }
        symbols += *symbol;
    }
    if (symbols.size() != SHORT_CODE_SYMBOLS) {
        return std::nullopt;
    }
    return symbols.substr(0, 4) + "-" + symbols.substr(4);
}

}  // namespace karvel::common::code
