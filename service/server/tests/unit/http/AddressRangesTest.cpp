/*
 * Unit tests for address-range parsing and matching and for the per-client limit keys.
 * Comma-separated text is parsed into AddressRanges, whose contains() is checked against IPv4,
 * IPv6 and IPv4-mapped addresses. A bad list must come back as an error string naming the item at
 * fault. addressLimitKey and addressSiteKey are checked to reduce an address to the block a client
 * is keyed under.
 */
#include <gtest/gtest.h>

#include "AddressRanges.h"

namespace karvel::service::server {
namespace {

IpAddress address(const char* text) {
    const std::optional<IpAddress> parsed = IpAddress::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(IpAddress::v4({0, 0, 0, 0}));
}

// On a parse error the message is reported and a default-constructed AddressRanges is returned, so
// the test keeps running.
AddressRanges ranges(const char* text) {
    auto parsed = parseAddressRanges(text);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        ADD_FAILURE() << text << ": " << *error;
        return {};
    }
    return std::get<AddressRanges>(parsed);
}

TEST(AddressRangesTest, MatchesAddressesInsideTheBlocksOnly) {
    const AddressRanges balancers =
        ranges("10.1.0.0/16,192.0.2.7,2001:db8:ab00::/40,fe80::1/128,172.16.0.0/12");
    struct Case {
        const char* address;
        bool inside;
    };
    const Case cases[] = {
        {"10.1.0.0", true},
        {"10.1.255.255", true},
        {"10.2.0.1", false},
        {"192.0.2.7", true},
        {"192.0.2.8", false},
        {"172.31.255.255", true},  // a prefix that ends inside a byte
        {"172.32.0.0", false},
        {"172.15.255.255", false},
        {"::ffff:10.1.2.3", true},  // IPv4 as a dual-stack socket reports it
        {"::ffff:10.2.2.3", false},
        {"2001:db8:abff:1::9", true},
        {"2001:db8:ac00::", false},
        {"fe80::1", true},
        {"fe80::2", false},
        {"::a01:203", false},  // IPv4-compatible, not mapped: an IPv6 address
    };
    for (const Case& c : cases) {
        EXPECT_EQ(balancers.contains(address(c.address)), c.inside) << c.address;
    }
    EXPECT_TRUE(ranges("0.0.0.0/0").contains(address("203.0.113.9")));
    // An IPv4 /0 does not cover a native IPv6 address, while ::/0 does and ::ffff:0:0/96 covers
    // IPv4-mapped ones.
    EXPECT_FALSE(ranges("0.0.0.0/0").contains(address("2001:db8::1")));
    EXPECT_TRUE(ranges("::/0").contains(address("2001:db8::1")));
    EXPECT_TRUE(ranges("::ffff:0:0/96").contains(address("::ffff:192.0.2.1")));
}

TEST(AddressRangesTest, BadListsAreRefusedNamingTheItemAtFault) {
    struct Case {
        const char* text;
        const char* errorNames;
    };
    const Case cases[] = {
        {"", "no address ranges"},
        {"10.0.0.0/8,", "\"\""},
        {"10.0.0.0/8,,10.1.0.0/16", "\"\""},
        {"10.0.0.0/33", "from 0 to 32"},
        {"2001:db8::/129", "from 0 to 128"},
        {"10.0.0.0/", "\"10.0.0.0/\""},
        {"10.0.0.0/-1", "\"10.0.0.0/-1\""},
        {"10.0.0.0/8x", "\"10.0.0.0/8x\""},
        {"10.0.0.0 /8", "\"10.0.0.0 /8\""},
        {"10.0.0.1/8", "did you mean 10.0.0.0/8"},
        {"2001:db8::1/32", "did you mean 2001:db8::/32"},
        {"10.0.0", "\"10.0.0\""},
        {"localhost", "\"localhost\""},
        {"10.0.0.0/8;rm", "\"10.0.0.0/8;rm\""},
    };
    for (const Case& c : cases) {
        auto parsed = parseAddressRanges(c.text);
        const auto* error = std::get_if<std::string>(&parsed);
        ASSERT_NE(error, nullptr) << c.text;
        EXPECT_NE(error->find(c.errorNames), std::string::npos) << c.text << ": " << *error;
    }
}

TEST(AddressRangesTest, LimitKeysJoinWhatOneClientHolds) {
    struct Case {
        const char* address;
        const char* key;
        const char* site;  // the coarser tier: IPv6 alone has one
    };
    // IPv4 and IPv4-mapped addresses key on the dotted address alone and have no site key. IPv6
    // addresses key on their /64 and their site on the /48, so 2001:db8:1:2:: and 2001:db8:1:3::
    // differ in key but share a site.
    const Case cases[] = {
        {"203.0.113.9", "203.0.113.9", ""},
        {"::ffff:203.0.113.9", "203.0.113.9", ""},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64", "2001:db8:1::/48"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64", "2001:db8:1::/48"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64", "2001:db8:1::/48"},
        {"2001:db8:2:3::1", "2001:db8:2:3::/64", "2001:db8:2::/48"},
        {"::1", "::/64", "::/48"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addressLimitKey(address(c.address)), c.key) << c.address;
        EXPECT_EQ(addressSiteKey(address(c.address)), c.site) << c.address;
    }
}

}  // namespace
}  // namespace karvel::service::server
