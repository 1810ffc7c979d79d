/*
 * Unit tests for the identifier helpers. Generated game and player ids are checked against their
 * own form predicates and for repeats, and the form predicates are run over a table of near
 * misses. Join codes are checked for length, alphabet and spread, typed codes for how they are
 * normalised, and secrets for being compared whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "Ids.h"

namespace karvel::service::server {
namespace {

TEST(IdsTest, NewIdsHaveTheirFormAndDoNotRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string game = newGameId();
        const std::string player = newPlayerId();
        EXPECT_TRUE(isGameId(game)) << game;
        EXPECT_TRUE(isPlayerId(player)) << player;
        // Game and player ids go into one set, so the check also fails if a game id ever equals a
        // player id.
        EXPECT_TRUE(seen.insert(game).second);
        EXPECT_TRUE(seen.insert(player).second);
    }
}

TEST(IdsTest, FormChecksRefuseEverythingElse) {
    struct Case {
        const char* text;
        bool game;
        bool player;
    };
    // The table shows game ids as lower-case hyphenated text with 4 in the version position and a
    // variant character such as 8 or b. It shows player ids as 32 lower-case hex characters with
    // no hyphens, and neither form is accepted by the other predicate.
    const Case cases[] = {
        {"0f8b2a3c-5d6e-4f70-8a9b-0c1d2e3f4a5b", true, false},
        {"0f8b2a3c-5d6e-4f70-bfff-0c1d2e3f4a5b", true, false},
        {"0F8B2A3C-5D6E-4F70-8A9B-0C1D2E3F4A5B", false, false},  // upper case
        {"0f8b2a3c-5d6e-3f70-8a9b-0c1d2e3f4a5b", false, false},  // version 3
        {"0f8b2a3c-5d6e-4f70-7a9b-0c1d2e3f4a5b", false, false},  // wrong variant
        {"0f8b2a3c5d6e4f708a9b0c1d2e3f4a5b", false, true},
        {"0f8b2a3c-5d6e-4f70-8a9b-0c1d2e3f4a5", false, false},
        {"0f8b2a3c-5d6e-4f70-8a9b-0c1d2e3f4a5b'", false, false},
        {"0f8b2a3c5d6e4f708a9b0c1d2e3f4a5g", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isGameId(c.text), c.game) << c.text;
        EXPECT_EQ(isPlayerId(c.text), c.player) << c.text;
    }
}

TEST(IdsTest, JoinCodesAreEightSymbolsWithoutLookAlikesAndDoNotRepeat) {
    std::set<std::string> seen;
    std::set<char> symbols;
    for (int i = 0; i < 2000; ++i) {
        const std::string code = newJoinCode();
        ASSERT_EQ(code.size(), 8U) << code;
        // The 32-symbol alphabet is the ten digits and the letters without I, L, O and U.
        EXPECT_EQ(code.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos)
            << code;
        EXPECT_TRUE(seen.insert(code).second) << code;
        symbols.insert(code.begin(), code.end());
    }
    EXPECT_EQ(symbols.size(), 32U);  // every symbol turns up: all 5 bits of each are drawn
    EXPECT_EQ(displayedJoinCode("K7QXM2PD"), "K7QX-M2PD");
}

TEST(IdsTest, ATypedCodeIsReadInAnyCaseWithLookAlikesAndSeparators) {
    struct Case {
        const char* typed;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {"K7QX-M2PD", "K7QXM2PD"},
        {"k7qxm2pd", "K7QXM2PD"},
        {" k7qx m2pd ", "K7QXM2PD"},
        {"K7QX%20M2PD", "K7QXM2PD"},
        {"-K7-QX-M2-PD-", "K7QXM2PD"},
        {"o1il-OILo", "0111-0110"},   // O as 0, I and L as 1
        {"K7QX-M2PU", std::nullopt},  // U stands for nothing
        {"K7QX-M2P", std::nullopt},
        {"K7QX-M2PDA", std::nullopt},
        {"K7QX_M2PD", std::nullopt},
        {"K7QX/M2PD", std::nullopt},
        {"", std::nullopt},
        {"%2", std::nullopt},
    };
    for (const Case& c : cases) {
        // Expected codes are written with a dash for reading, and the dash is removed before
        // comparing, so "0111-0110" becomes "01110110".
        std::optional<std::string> expected = c.kept;
        if (expected) {
            expected->erase(std::remove(expected->begin(), expected->end(), '-'), expected->end());
        }
        EXPECT_EQ(normalisedJoinCode(c.typed), expected) << c.typed;
    }
}

TEST(IdsTest, SameSecretComparesWholeTexts) {
    const std::string secret = "00112233445566778899aabbccddeeff";
    EXPECT_TRUE(sameSecret(secret, std::string(secret)));
    EXPECT_FALSE(sameSecret(secret, "00112233445566778899aabbccddeefe"));
    EXPECT_FALSE(sameSecret(secret, "10112233445566778899aabbccddeeff"));
    // A 31-character prefix of the secret must not match, nor an empty text.
    EXPECT_FALSE(sameSecret(secret, secret.substr(0, 31)));
    EXPECT_FALSE(sameSecret(secret, ""));
}

}  // namespace
}  // namespace karvel::service::server
