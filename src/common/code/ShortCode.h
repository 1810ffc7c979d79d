#pragma once

#include <optional>
#include <string>
#include <string_view>

// Short join codes: 8 symbols from digits and upper-case letters without I, L, O and U, written
// in two groups of four ("K7QX-M2PD").
namespace karvel::common::code {

inline constexpr std::size_t SHORT_CODE_SYMBOLS = 8;

// The symbol a typed character stands for, in any case, the look-alikes O read as 0 and I and L
// as 1; none for a character that stands for no symbol.
std::optional<char> codeSymbolOf(char typed);

// The code as typed, each character read by codeSymbolOf, with or without the dash and blanks;
// written in its two groups. None when the text is not such a code.
std::optional<std::string> normaliseShortCode(std::string_view typed);

}  // namespace karvel::common::code
