/*
 * Checks the ticket-key handling: parseTicketKeys turns text of base64 lines into keys, or into an
 * error string held in the same variant; ticketKeyFileAccessProblem judges a file's mode and owner
 * against the service uid; and TicketKeyRing makes and rotates keys of its own. The helper keyLine
 * builds valid lines whose bytes are predictable, so tests can check where each part lands and can
 * cut lines short to produce specific errors. The ring takes an optional clock callable, which
 * lets the rotation test move time by hand.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>

#include "TicketKeys.h"

namespace karvel::service::server {
namespace {

// 80 bytes counting up from `first`, in base64: name 16 bytes, HMAC secret 32, AES key 32.
std::string keyLine(unsigned char first) {
    // The standard base64 alphabet; each 6-bit value indexes one character.
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 81 bytes make 27 whole groups of three, so 108 characters; the last character comes only
    // from the spare zero byte and is replaced by '=' below, which matches the padding for 80
    // bytes.
    std::array<unsigned char, 81> bytes{};  // one spare zero byte pads the last group
    std::iota(bytes.begin(), bytes.begin() + 80, first);
    std::string text;
    for (std::size_t i = 0; i < 81; i += 3) {
        // Three bytes make one 24-bit group; shifts of 18, 12, 6 and 0 take its four 6-bit values.
        const unsigned group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            text += alphabet[group >> shift & 63];
        }
    }
    text.back() = '=';
    return text;
}

TEST(TicketKeysTest, ReadsKeysInFileOrderSplittingEachIntoItsParts) {
    // The comment line, the CRLF ending, the blank line and the surrounding spaces must all be
    // skipped or trimmed, leaving exactly two keys.
    const auto parsed =
        parseTicketKeys("# rotated 2026-12-01\n" + keyLine(0) + "\r\n\n  " + keyLine(100) + "  \n");
    const auto* keys = std::get_if<std::vector<TicketKey>>(&parsed);
    // The message is built only when the assertion fails, so std::get reads the string only when
    // the variant holds an error.
    ASSERT_NE(keys, nullptr) << std::get<std::string>(parsed);
    ASSERT_EQ(keys->size(), 2U);
    // The bytes run 0 to 79: name 0..15, HMAC secret from 16, AES key 48..79.
    EXPECT_EQ((*keys)[0].name[0], 0);
    EXPECT_EQ((*keys)[0].name[15], 15);
    EXPECT_EQ((*keys)[0].hmacSecret[0], 16);
    EXPECT_EQ((*keys)[0].aesKey[0], 48);
    EXPECT_EQ((*keys)[0].aesKey[31], 79);
    EXPECT_EQ((*keys)[1].name[0], 100);
}

TEST(TicketKeysTest, RefusesFilesThatAreNotWholeDistinctKeys) {
    const std::string good = keyLine(0);
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // Counted in characters: 104 characters are 78 bytes, so adding AA== gives 79; 64 characters
    // give 48 bytes; 107 characters are no whole base64 text.
    const Case cases[] = {
        {"empty", "", "no keys"},
        {"only comments", "# nothing yet\n\n", "no keys"},
        {"one byte short", good.substr(0, 104) + "AA==", "line 1 is not 80 bytes"},
        {"one character short", good.substr(1), "line 1 is not 80 bytes"},
        {"a character outside base64", good.substr(0, 50) + "!" + good.substr(51),
         "line 1 is not 80 bytes"},
        {"48 bytes (a short nginx key)", good.substr(0, 64), "line 1 is not 80 bytes"},
        {"raw bytes", std::string(80, '\x01'), "line 1 is not 80 bytes"},
        {"a bad second key", good + "\n" + good.substr(4) + "\n", "line 2 is not 80 bytes"},
        {"a name given twice", good + "\n# again\n" + good + "\n", "line 3 repeats the name"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseTicketKeys(c.text);
        const auto* error = std::get_if<std::string>(&parsed);
        ASSERT_NE(error, nullptr) << c.what;
        // Errors are matched as substrings, so the message may say more.
        EXPECT_NE(error->find(c.error), std::string::npos) << c.what << ": " << *error;
    }
}

TEST(TicketKeysTest, AKeyFileIsForTheServiceUserAlone) {
    constexpr uid_t kService = 120;
    struct Case {
        mode_t mode;
        uid_t owner;
        const char* problem;  // nullptr: accepted
    };
    // Only owner permission bits pass; any group or other bit, or an owner other than the service
    // uid, is refused.
    const Case cases[] = {
        {S_IFREG | 0600, kService, nullptr},
        {S_IFREG | 0400, kService, nullptr},
        {S_IFREG | 0700, kService, nullptr},
        {S_IFREG | 0640, kService, "has mode 0640"},
        {S_IFREG | 0620, kService, "has mode 0620"},
        {S_IFREG | 0604, kService, "has mode 0604"},
        {S_IFREG | 0602, kService, "has mode 0602"},
        {S_IFREG | 0644, kService, "has mode 0644"},
        {S_IFREG | 0601, kService, "has mode 0601"},
        {S_IFREG | 0600, 0, "owned by uid 0, not by the service's user (uid 120)"},
        {S_IFREG | 0600, kService + 1, "owned by uid 121"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> problem =
            ticketKeyFileAccessProblem(c.mode, c.owner, kService);
        if (c.problem == nullptr) {
            // *problem is streamed only on failure, when it holds a value.
            EXPECT_FALSE(problem) << std::oct << c.mode << ": " << *problem;
        } else {
            ASSERT_TRUE(problem) << std::oct << c.mode << " " << std::dec << c.owner;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

TEST(TicketKeysTest, TheProcessOwnKeysFindTheirEncryptingKeyAndNoOther) {
    TicketKeyRing keys;
    const TicketKey sealing = keys.encryptingKey();
    // Lookup is by a pointer to the 16-byte name; flipping one bit of its first byte below must
    // find nothing.
    const auto found = keys.keyNamed(sealing.name.data());
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->current);
    EXPECT_EQ(found->key.aesKey, sealing.aesKey);
    std::array<std::uint8_t, TicketKey::kNameBytes> other = sealing.name;
    other[0] ^= 1;
    EXPECT_FALSE(keys.keyNamed(other.data()).has_value());
}

// Each period a new key seals; the one before still opens what it sealed, asking for a renewal,
// and the one before that is forgotten.
TEST(TicketKeysTest, TheProcessOwnKeysRotateEachPeriodKeepingThePreviousOneToOpen) {
    // The clock lambda captures now by reference, so each step below moves the ring's time.
    auto now = std::chrono::steady_clock::time_point{};
    TicketKeyRing keys([&now] { return now; });
    const TicketKey first = keys.encryptingKey();

    now += TicketKeyRing::kRotationPeriod - std::chrono::seconds(1);
    EXPECT_EQ(keys.encryptingKey().name, first.name) << "rotated before its time";

    // This is exactly one period after the first key, so rotation happens now.
    now += std::chrono::seconds(1);
    const TicketKey second = keys.encryptingKey();
    EXPECT_NE(second.name, first.name);
    const auto previous = keys.keyNamed(first.name.data());
    ASSERT_TRUE(previous.has_value());
    EXPECT_FALSE(previous->current);
    EXPECT_EQ(previous->key.aesKey, first.aesKey);

    // keyNamed runs next, before any encryptingKey call, and already sees second demoted, so a
    // lookup also applies the rotation that is due.
    now += TicketKeyRing::kRotationPeriod;
    EXPECT_FALSE(keys.keyNamed(first.name.data()).has_value());
    const auto stillOpens = keys.keyNamed(second.name.data());
    ASSERT_TRUE(stillOpens.has_value());
    EXPECT_FALSE(stillOpens->current);
    EXPECT_NE(keys.encryptingKey().name, second.name);
}

}  // namespace
}  // namespace karvel::service::server
