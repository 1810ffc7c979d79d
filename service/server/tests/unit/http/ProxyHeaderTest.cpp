/*
 * Unit tests for parseProxyHeader, fed growing prefixes of a byte stream as a connection would
 * deliver them. binary() builds version 2 headers from a signature, two type bytes and an address
 * block, and text() builds version 1 lines. For every cut the parser must answer needMore until
 * the header is whole, then complete with the header's length and client endpoint. It must answer
 * malformed as soon as enough bytes show the header cannot be accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProxyHeader.h"

namespace karvel::service::server {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kSignature = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};

// A binary header: signature, version and command, family and transport, then `block` after
// its big-endian length.
Bytes binary(std::uint8_t versionCommand, std::uint8_t family, const Bytes& block) {
    // The block length goes in as two bytes, high byte first, after the signature and the two type
    // bytes, so every header's fixed part is 16 bytes.
    Bytes out = kSignature;
    out.push_back(versionCommand);
    out.push_back(family);
    out.push_back(static_cast<std::uint8_t>(block.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(block.size() & 0xFF));
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// 203.0.113.7:51000 to 198.51.100.1:443.
const Bytes kInetBlock = {203, 0, 113, 7, 198, 51, 100, 1, 0xC7, 0x38, 0x01, 0xBB};

// 2001:db8::42 port 40000 to 2001:db8::1 port 443.
Bytes inet6Block() {
    // Two 16-byte addresses followed by four port bytes, 36 bytes in all.
    Bytes out = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42,
                 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    out.insert(out.end(), {0x9C, 0x40, 0x01, 0xBB});
    return out;
}

Bytes text(const std::string& line) {
    return Bytes(line.begin(), line.end());
}

// Takes its first argument by value and appends to that copy, so the caller's vector is left
// unchanged.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The parser's verdict on the first `count` bytes.
ProxyParse parseFirst(const Bytes& bytes, std::size_t count) {
    // first() requires count to be at most bytes.size(), and the loops below stay within that.
    return parseProxyHeader(std::span<const std::uint8_t>(bytes).first(count));
}

// Dereferences the parse result, so the text passed in must be a valid address.
std::optional<IpEndpoint> endpoint(const char* address, std::uint16_t port) {
    return IpEndpoint{*IpAddress::parse(address), port};
}

// Whole headers, each followed by the connection's own first bytes, which must be left alone.
TEST(ProxyHeaderTest, CompleteHeadersGiveTheClientAndTheirLengthAtEverySplit) {
    struct Case {
        const char* name;
        Bytes header;
        std::optional<IpEndpoint> client;
    };
    const Bytes tlv = {0x04, 0x00, 0x03, 'a', 'b', 'c'};  // a NOOP field, to be skipped
    const Case cases[] = {
        {"v2 TCP over IPv4", binary(0x21, 0x11, kInetBlock), endpoint("203.0.113.7", 51000)},
        {"v2 TCP over IPv6", binary(0x21, 0x21, inet6Block()), endpoint("2001:db8::42", 40000)},
        {"v2 with optional fields", binary(0x21, 0x11, concat(kInetBlock, tlv)),
         endpoint("203.0.113.7", 51000)},
        {"v2 LOCAL, no address", binary(0x20, 0x00, {}), std::nullopt},
        {"v2 LOCAL ignores its address block", binary(0x20, 0x11, kInetBlock), std::nullopt},
        {"v1 TCP4", text("PROXY TCP4 203.0.113.7 198.51.100.1 51000 443\r\n"),
         endpoint("203.0.113.7", 51000)},
        {"v1 TCP6", text("PROXY TCP6 2001:db8::42 2001:db8::1 40000 443\r\n"),
         endpoint("2001:db8::42", 40000)},
        {"v1 UNKNOWN", text("PROXY UNKNOWN whatever follows\r\n"), std::nullopt},
        {"v1 with the longest addresses",
         text("PROXY TCP6 ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff "
              "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff 65535 65535\r\n"),
         endpoint("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 65535)},
    };
    // Bytes of the connection itself, here the start of a TLS record, are appended after each
    // header to check that the parser stops at the header's end.
    const Bytes clientHello = {0x16, 0x03, 0x01, 0x02, 0x00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = concat(c.header, clientHello);
        // Every strict prefix of the header, including zero bytes, must ask for more.
        for (std::size_t cut = 0; cut < c.header.size(); ++cut) {
            const ProxyParse part = parseFirst(stream, cut);
            ASSERT_EQ(part.status, ProxyParseStatus::needMore) << "cut at " << cut;
        }
        // From the whole header up to the whole stream the result must not change, and the length
        // stays the header's size whatever follows it.
        for (std::size_t cut = c.header.size(); cut <= stream.size(); ++cut) {
            const ProxyParse whole = parseFirst(stream, cut);
            ASSERT_EQ(whole.status, ProxyParseStatus::complete) << whole.error;
            EXPECT_EQ(whole.length, c.header.size());
            EXPECT_EQ(whole.client, c.client);
        }
    }
}

TEST(ProxyHeaderTest, RefusesWhatIsNotAnAcceptedHeaderAsSoonAsItShows) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t decidedAfter;  // bytes needed before it is refused; kWhole: all of them
    };
    // Zero can serve as the marker because no case is decided before its first byte.
    constexpr std::size_t kWhole = 0;
    Bytes wrongSignature = binary(0x21, 0x11, kInetBlock);
    // Altering one byte of the signature makes the header refusable once eight bytes are in, that
    // is, when the altered byte arrives.
    wrongSignature[7] = 'q';
    // An address block of kMaxProxyHeaderBytes makes the header longer than that bound. The table
    // expects refusal at 16 bytes, as soon as the length field has arrived.
    Bytes oversize = binary(0x21, 0x11, Bytes(kMaxProxyHeaderBytes, 0));
    const Case cases[] = {
        {"TLS straight away", {0x16, 0x03, 0x01}, 1},
        {"HTTP straight away", text("GET / HTTP/1.1\r\n"), 1},
        {"v2 wrong signature", wrongSignature, 8},
        {"v2 version 1", binary(0x11, 0x11, kInetBlock), 16},
        {"v2 unknown command", binary(0x22, 0x11, kInetBlock), 16},
        {"v2 UDP", binary(0x21, 0x12, kInetBlock), kWhole},
        {"v2 UNIX socket", binary(0x21, 0x31, Bytes(216, 0)), kWhole},
        {"v2 unspecified family", binary(0x21, 0x01, {}), 16},
        {"v2 IPv6 family, IPv4-sized block", binary(0x21, 0x21, kInetBlock), kWhole},
        {"v2 IPv4 block cut short",
         binary(0x21, 0x11, Bytes(kInetBlock.begin(), kInetBlock.end() - 1)), kWhole},
        {"v2 oversize length", oversize, 16},
        {"v1 wrong signature", text("PROXX TCP4 1.2.3.4 5.6.7.8 1 2\r\n"), 5},
        {"v1 CR without LF", text("PROXY TCP4 1.2.3.4 5.6.7.8 1 2\rX"), kWhole},
        {"v1 unknown protocol", text("PROXY UDP4 1.2.3.4 5.6.7.8 1 2\r\n"), kWhole},
        {"v1 IPv6 address as TCP4", text("PROXY TCP4 ::1 ::1 1 2\r\n"), kWhole},
        {"v1 address out of range", text("PROXY TCP4 1.2.3.256 5.6.7.8 1 2\r\n"), kWhole},
        {"v1 port too large", text("PROXY TCP4 1.2.3.4 5.6.7.8 65536 2\r\n"), kWhole},
        {"v1 port with leading zero", text("PROXY TCP4 1.2.3.4 5.6.7.8 01 2\r\n"), kWhole},
        {"v1 two spaces", text("PROXY TCP4  1.2.3.4 5.6.7.8 1 2\r\n"), kWhole},
        {"v1 missing port", text("PROXY TCP4 1.2.3.4 5.6.7.8 1\r\n"), kWhole},
        {"v1 longer than 107 bytes", text("PROXY TCP4 " + std::string(200, '1')), 107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every prefix shorter than the deciding length must still wait, so a refusal neither
        // comes early nor waits past the byte that decides it.
        const std::size_t decided = c.decidedAfter == kWhole ? c.bytes.size() : c.decidedAfter;
        for (std::size_t cut = 0; cut < decided; ++cut) {
            ASSERT_EQ(parseFirst(c.bytes, cut).status, ProxyParseStatus::needMore)
                << "cut at " << cut;
        }
        const ProxyParse result = parseFirst(c.bytes, decided);
        EXPECT_EQ(result.status, ProxyParseStatus::malformed);
        EXPECT_FALSE(result.error.empty());
        EXPECT_FALSE(result.client.has_value());
    }
}

}  // namespace
}  // namespace karvel::service::server
