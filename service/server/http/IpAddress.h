#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace karvel::service::server {

// An IPv4 or IPv6 address as raw bytes in network order, free of any socket library, so that
// the PROXY header parser and the address ranges can be tested and fuzzed on their own.
class IpAddress {
public:
    static IpAddress v4(const std::array<std::uint8_t, 4>& bytes);
    static IpAddress v6(const std::array<std::uint8_t, 16>& bytes);
    // Dotted IPv4 ("192.0.2.1") or IPv6 text ("2001:db8::1"); nullopt for anything else.
    static std::optional<IpAddress> parse(std::string_view text);

    bool isV4() const { return isV4_; }
    // 4 bytes for IPv4, 16 for IPv6.
    std::span<const std::uint8_t> bytes() const;
    // ::ffff:a.b.c.d as the IPv4 address it carries; any other address unchanged.
    IpAddress unmapped() const;
    // The usual text form, as parse() accepts it.
    std::string text() const;

    friend bool operator==(const IpAddress&, const IpAddress&) = default;

private:
    IpAddress(bool isV4, const std::array<std::uint8_t, 16>& bytes) : isV4_(isV4), bytes_(bytes) {}

    bool isV4_;
    std::array<std::uint8_t, 16> bytes_;  // IPv4 in the first four
};

// An address and a TCP port.
struct IpEndpoint {
    IpAddress address;
    std::uint16_t port;

    friend bool operator==(const IpEndpoint&, const IpEndpoint&) = default;
};

}  // namespace karvel::service::server
