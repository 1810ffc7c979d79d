/*
 * Parses a PROXY header from a connection's first bytes, in either the binary version-2 form or
 * the text form, chosen by the first byte. Each call looks at all the bytes received so far and
 * returns one of three results: needMore while a valid prefix is still incomplete, complete with
 * the header's length and the client endpoint when there is one, or malformed with a reason.
 * Incomplete input is answered by checking only as much as has arrived, so a wrong byte fails at
 * once rather than waiting for more.
 */
#include "ProxyHeader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

namespace karvel::service::server {
namespace {

// The signature that opens the binary form; it is compared as a prefix, so a short read of it
// still waits.
constexpr std::array<std::uint8_t, 12> kBinarySignature = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,
                                                           0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
// The 12-byte signature, the version/command byte at offset 12, the family/transport byte at 13,
// and the big-endian address-block length at offsets 14 and 15.
constexpr std::size_t kBinaryFixedBytes = 16;
constexpr std::uint8_t kBinaryVersion = 2;
constexpr std::uint8_t kCommandLocal = 0;
constexpr std::uint8_t kCommandProxy = 1;
constexpr std::uint8_t kFamilyInet = 1;
constexpr std::uint8_t kFamilyInet6 = 2;
constexpr std::uint8_t kTransportStream = 1;
// Source and destination addresses, then source and destination ports: 12 bytes for IPv4 and 36
// for IPv6; the source port sits right after the two addresses.
constexpr std::size_t kInetBlockBytes = 4 + 4 + 2 + 2;
constexpr std::size_t kInet6BlockBytes = 16 + 16 + 2 + 2;

constexpr std::string_view kTextPrefix = "PROXY ";
constexpr std::size_t kMaxTextBytes = 107;  // the text form's own limit, CR LF included

ProxyParse needMore() {
    return ProxyParse{};
}

ProxyParse malformed(std::string error) {
    return ProxyParse{ProxyParseStatus::malformed, 0, std::nullopt, std::move(error)};
}

ProxyParse complete(std::size_t length, std::optional<IpEndpoint> client) {
    return ProxyParse{ProxyParseStatus::complete, length, client, {}};
}

// For example, the bytes 0x01 0xBB give 443.
std::uint16_t bigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

template <std::size_t N>
std::array<std::uint8_t, N> take(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::array<std::uint8_t, N> out{};
    // Callers check first that at + N lies within received.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
    return out;
}

ProxyParse parseBinary(std::span<const std::uint8_t> received) {
    const std::size_t compared = std::min(received.size(), kBinarySignature.size());
    if (!std::equal(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(compared),
                    kBinarySignature.begin())) {
        return malformed("PROXY header: wrong signature");
    }
    if (received.size() < kBinaryFixedBytes) {
        return needMore();
    }
    const std::uint8_t version = received[12] >> 4;
    const std::uint8_t command = received[12] & 0x0F;
    if (version != kBinaryVersion) {
        return malformed("PROXY header: version " + std::to_string(version) + ", not 2");
    }
    if (command != kCommandLocal && command != kCommandProxy) {
        return malformed("PROXY header: unknown command " + std::to_string(command));
    }
    // For example, a length field of 12 gives 28 bytes in all, just enough for an IPv4 block. The
    // bound is checked before waiting, so a header that declares too many bytes fails at once
    // instead of waiting for them.
    const std::size_t length = kBinaryFixedBytes + bigEndian16(received, 14);
    if (length > kMaxProxyHeaderBytes) {
        return malformed("PROXY header: " + std::to_string(length) + " bytes, more than " +
                         std::to_string(kMaxProxyHeaderBytes));
    }
    if (received.size() < length) {
        return needMore();
    }
    // LOCAL carries no client; its address block, if any, is still consumed as part of the length.
    if (command == kCommandLocal) {
        return complete(length, std::nullopt);
    }
    const std::uint8_t family = received[13] >> 4;
    const std::uint8_t transport = received[13] & 0x0F;
    // A block longer than the addresses is accepted, and its extra bytes are skipped because they
    // are counted in the length.
    const std::size_t block = length - kBinaryFixedBytes;
    if (transport == kTransportStream && family == kFamilyInet && block >= kInetBlockBytes) {
        const std::size_t at = kBinaryFixedBytes;
        return complete(length, IpEndpoint{IpAddress::v4(take<4>(received, at)),
                                           bigEndian16(received, at + 8)});
    }
    if (transport == kTransportStream && family == kFamilyInet6 && block >= kInet6BlockBytes) {
        const std::size_t at = kBinaryFixedBytes;
        return complete(length, IpEndpoint{IpAddress::v6(take<16>(received, at)),
                                           bigEndian16(received, at + 32)});
    }
    return malformed("PROXY header: not TCP over IPv4 or IPv6 (family byte " +
                     std::to_string(received[13]) + ", " + std::to_string(block) +
                     " address bytes)");
}

// Each space ends a word, so two spaces in a row or a trailing space yield an empty word, and the
// word-count check then rejects the line.
std::vector<std::string_view> splitAtSpaces(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        words.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos) {
            return words;
        }
        start = space + 1;
    }
}

// Decimal 0 to 65535 without a sign or leading zeros.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    // "0" passes, "080" and "+80" fail here, and "65536" gets through this check only to fail the
    // value test below.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

ProxyParse parseText(std::span<const std::uint8_t> received) {
    // At most kMaxTextBytes are examined, so a CR beyond that limit is never found.
    const std::string_view text(reinterpret_cast<const char*>(received.data()),
                                std::min(received.size(), kMaxTextBytes));
    const std::size_t compared = std::min(text.size(), kTextPrefix.size());
    if (text.substr(0, compared) != kTextPrefix.substr(0, compared)) {
        return malformed("PROXY header: wrong signature");
    }
    const std::size_t end = text.find('\r');
    // A CR as the last byte seen may still be followed by its LF, so the parser waits for more;
    // once kMaxTextBytes bytes have arrived without a CR LF, the line is malformed.
    if (end == std::string_view::npos || end + 1 == text.size()) {
        return text.size() < kMaxTextBytes ? needMore()
                                           : malformed("PROXY header: text line longer than " +
                                                       std::to_string(kMaxTextBytes) + " bytes");
    }
    if (text[end + 1] != '\n') {
        return malformed("PROXY header: text line not ended by CR LF");
    }
    const std::vector<std::string_view> words = splitAtSpaces(text.substr(0, end));
    // UNKNOWN is accepted whatever follows it on the line, and gives no client.
    if (words.size() >= 2 && words[1] == "UNKNOWN") {
        return complete(end + 2, std::nullopt);
    }
    if (words.size() != 6 || (words[1] != "TCP4" && words[1] != "TCP6")) {
        return malformed("PROXY header: text line is not PROXY TCP4|TCP6 SOURCE DEST SPORT DPORT");
    }
    const bool v4 = words[1] == "TCP4";
    const std::optional<IpAddress> source = IpAddress::parse(words[2]);
    const std::optional<IpAddress> destination = IpAddress::parse(words[3]);
    if (!source || !destination || source->isV4() != v4 || destination->isV4() != v4) {
        return malformed("PROXY header: addresses do not match " + std::string(words[1]));
    }
    const std::optional<std::uint16_t> sourcePort = parsePort(words[4]);
    // The destination port must be valid, but it is not kept.
    if (!sourcePort || !parsePort(words[5])) {
        return malformed("PROXY header: a port is not a number from 0 to 65535");
    }
    // The length counts the CR LF, so the connection's own bytes start right after it.
    return complete(end + 2, IpEndpoint{*source, *sourcePort});
}

}  // namespace

ProxyParse parseProxyHeader(std::span<const std::uint8_t> received) {
    if (received.empty()) {
        return needMore();
    }
    // The first byte picks the form: the binary signature's first byte, or 'P' for the text form;
    // anything else is not a header at all.
    if (received[0] == kBinarySignature[0]) {
        return parseBinary(received);
    }
    if (received[0] == static_cast<std::uint8_t>(kTextPrefix[0])) {
        return parseText(received);
    }
    return malformed("no PROXY header");
}

}  // namespace karvel::service::server
