/*
 * Parses and matches CIDR ranges over IpAddress and derives the keys the per-client limits count
 * under. `parseRange` refuses prefixes that are out of range and addresses with host bits set.
 * `masked` clears every bit past a prefix and serves both that check and the IPv6 /64 and /48
 * keys. When matching, an IPv4-mapped IPv6 address is unmapped so that it falls into IPv4 ranges.
 */
#include "AddressRanges.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace karvel::service::server {
namespace {

constexpr std::size_t kIpv6LimitPrefixBits = 64;
constexpr std::size_t kIpv6SitePrefixBits = 48;

// Both spans must hold at least ceil(bits/8) bytes. Example: with 20 bits, 2 whole bytes are
// compared, then the third under mask 0xF0.
bool bitsMatch(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::size_t bits) {
    const std::size_t wholeBytes = bits / 8;
    if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(wholeBytes), b.begin())) {
        return false;
    }
    const std::size_t rest = bits % 8;
    if (rest == 0) {
        return true;
    }
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
    return (a[wholeBytes] & mask) == (b[wholeBytes] & mask);
}

// The address with every bit past the first `bits` cleared.
IpAddress masked(const IpAddress& address, std::size_t bits) {
    std::array<std::uint8_t, 16> bytes{};
    const std::span<const std::uint8_t> source = address.bytes();
    for (std::size_t i = 0; i < source.size(); ++i) {
        // With 20 bits on IPv4: bytes 0 and 1 keep 8 bits, byte 2 keeps 4, and byte 3 keeps 0.
        const std::size_t kept = bits > i * 8 ? std::min<std::size_t>(bits - i * 8, 8) : 0;
        bytes[i] = kept == 0 ? 0 : static_cast<std::uint8_t>(source[i] & (0xFF << (8 - kept)));
    }
    if (address.isV4()) {
        return IpAddress::v4({bytes[0], bytes[1], bytes[2], bytes[3]});
    }
    return IpAddress::v6(bytes);
}

std::variant<AddressRange, std::string> parseRange(std::string_view item) {
    // Built piecewise: a literal before operator+ trips GCC 12's -Wrestrict at -O3.
    std::string quoted(1, '"');
    quoted.append(item).push_back('"');
    const std::size_t slash = item.find('/');
    // Without a slash, `substr` takes the whole item, and the prefix defaults to the full width
    // (32 or 128 bits).
    const std::optional<IpAddress> address = IpAddress::parse(item.substr(0, slash));
    if (!address) {
        return quoted + " does not start with an IPv4 or IPv6 address";
    }
    const std::size_t maxBits = address->bytes().size() * 8;
    std::size_t bits = maxBits;
    if (slash != std::string_view::npos) {
        const std::string_view prefix = item.substr(slash + 1);
        const auto [end, error] =
            std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
        // An empty prefix, a sign, trailing text or a value above the address width is refused.
        // "/0" is accepted and matches the whole family.
        if (prefix.empty() || error != std::errc() || end != prefix.data() + prefix.size() ||
            bits > maxBits) {
            return quoted + ": the prefix length must be a number from 0 to " +
                   std::to_string(maxBits);
        }
    }
    if (masked(*address, bits) != *address) {
        return quoted + " has bits set past its /" + std::to_string(bits) + "; did you mean " +
               masked(*address, bits).text() + "/" + std::to_string(bits) + "?";
    }
    return AddressRange{*address, bits};
}

}  // namespace

bool AddressRange::contains(const IpAddress& address) const {
    const auto matches = [this](const IpAddress& candidate) {
        return candidate.isV4() == network.isV4() &&
               bitsMatch(candidate.bytes(), network.bytes(), prefixBits);
    };
    return matches(address) || matches(address.unmapped());
}

bool AddressRanges::contains(const IpAddress& address) const {
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [&](const AddressRange& range) { return range.contains(address); });
}

std::variant<AddressRanges, std::string> parseAddressRanges(std::string_view text) {
    if (text.empty()) {
        return std::string("no address ranges given");
    }
    std::vector<AddressRange> ranges;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // On the last item `comma` is npos, and `substr` clamps the huge length to the rest of the
        // text. The first item that fails stops the parse with its error.
        auto range = parseRange(text.substr(start, comma - start));
        if (auto* error = std::get_if<std::string>(&range)) {
            return std::move(*error);
        }
        ranges.push_back(std::get<AddressRange>(range));
        if (comma == std::string_view::npos) {
            return AddressRanges(std::move(ranges));
        }
        start = comma + 1;
    }
}

std::string addressLimitKey(const IpAddress& address) {
    const IpAddress plain = address.unmapped();
    if (plain.isV4()) {
        return plain.text();
    }
    // All addresses in one /64 give the same key: the masked network text followed by "/64".
    return masked(plain, kIpv6LimitPrefixBits).text() + "/64";
}

std::string addressSiteKey(const IpAddress& address) {
    const IpAddress plain = address.unmapped();
    if (plain.isV4()) {
        return {};
    }
    return masked(plain, kIpv6SitePrefixBits).text() + "/48";
}

}  // namespace karvel::service::server
