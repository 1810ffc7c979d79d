// Short join codes as typed: any case, with or without the dash and blanks, look-alikes read as
// digits; anything else is no code.
#include <gtest/gtest.h>

#include <string>

#include "common/code/ShortCode.h"

namespace karvel::common::code {
namespace {

TEST(ShortCode, IsReadInEveryWayAPlayerMayTypeIt) {
    const struct {
        std::string typed;
        std::string code;
    } cases[] = {
        {"K7QX-M2PD", "K7QX-M2PD"},
        {"k7qxm2pd", "K7QX-M2PD"},
        {" k7qx m2pd ", "K7QX-M2PD"},
        {"K7-QX-M2-PD", "K7QX-M2PD"},
        // O reads as 0; I and L as 1, in either case.
        {"O0oI-iLl1", "0001-1111"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normaliseShortCode(c.typed).value_or("none"), c.code) << c.typed;
    }
}

TEST(ShortCode, RefusesWhatIsNoCode) {
    for (const std::string typed : {"", "K7QX-M2P", "K7QX-M2PDA", "K7QX-M2PU", "K7QX_M2PD",
                                    "K7QX-M2P\xc3\xa9", "0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a90"}) {
        EXPECT_FALSE(normaliseShortCode(typed)) << typed;
    }
}

TEST(ShortCode, EverySymbolOfTheAlphabetAndNoOther) {
    int symbols = 0;
    for (int c = 0; c < 256; ++c) {
        if (const std::optional<char> symbol = codeSymbolOf(static_cast<char>(c))) {
            EXPECT_EQ(std::string("ILOU").find(*symbol), std::string::npos) << c;
            symbols += (*symbol == static_cast<char>(c)) ? 1 : 0;
        }
    }
    EXPECT_EQ(symbols, 32) << "10 digits and 22 letters stand for themselves";
}

}  // namespace
}  // namespace karvel::common::code
