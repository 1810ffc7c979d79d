/*
 * Builds, parses, prints and unmaps IPv4 and IPv6 addresses stored in one 16-byte array, with a
 * flag saying which family they are. IPv4 keeps its bytes in the first four positions and zeros in
 * the rest, so the defaulted operator== compares addresses built from bytes and from text alike.
 */
#include "IpAddress.h"

#include <arpa/inet.h>

#include <algorithm>

namespace karvel::service::server {
namespace {

// The 12 bytes that open an IPv4-mapped IPv6 address, as compared in unmapped().
constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

}  // namespace

IpAddress IpAddress::v4(const std::array<std::uint8_t, 4>& bytes) {
    std::array<std::uint8_t, 16> all{};
    std::copy(bytes.begin(), bytes.end(), all.begin());
    return IpAddress(true, all);
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& bytes) {
    return IpAddress(false, bytes);
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    // inet_pton wants a terminated string; anything longer than the longest address is not one.
    if (text.size() >= INET6_ADDRSTRLEN) {
        return std::nullopt;
    }
    const std::string terminated(text);
    std::array<std::uint8_t, 16> bytes{};
    // IPv4 is tried first, so dotted text is always stored as IPv4; a failed attempt writes
    // nothing, which leaves bytes zeroed for the IPv6 attempt.
    if (::inet_pton(AF_INET, terminated.c_str(), bytes.data()) == 1) {
        return IpAddress(true, bytes);
    }
    if (::inet_pton(AF_INET6, terminated.c_str(), bytes.data()) == 1) {
        return IpAddress(false, bytes);
    }
    return std::nullopt;
}

std::span<const std::uint8_t> IpAddress::bytes() const {
    return std::span<const std::uint8_t>(bytes_.data(), isV4_ ? 4 : 16);
}

IpAddress IpAddress::unmapped() const {
    if (isV4_ || !std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes_.begin())) {
        return *this;
    }
    return v4({bytes_[12], bytes_[13], bytes_[14], bytes_[15]});
}

std::string IpAddress::text() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(isV4_ ? AF_INET : AF_INET6, bytes_.data(), buffer, sizeof buffer);
    // The zeroed buffer means that a failed inet_ntop gives an empty string.
    return buffer;
}

}  // namespace karvel::service::server
