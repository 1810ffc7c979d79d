#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "IpAddress.h"

namespace karvel::service::server {

// One CIDR block: an address and how many of its leading bits must match.
struct AddressRange {
    IpAddress network;  // bits past the prefix are zero
    std::size_t prefixBits;

    bool contains(const IpAddress& address) const;
};

// A set of CIDR blocks, such as the balancers' addresses given by --proxy-from. IPv4 blocks
// also match IPv4-mapped IPv6 addresses (::ffff:a.b.c.d), as a dual-stack socket reports them.
class AddressRanges {
public:
    AddressRanges() = default;
    explicit AddressRanges(std::vector<AddressRange> ranges) : ranges_(std::move(ranges)) {}

    bool contains(const IpAddress& address) const;
    bool empty() const { return ranges_.empty(); }
    const std::vector<AddressRange>& ranges() const { return ranges_; }

private:
    std::vector<AddressRange> ranges_;
};

// "192.0.2.0/24,2001:db8::/32,198.51.100.7" (a bare address is the block of just itself). Bits
// set past the prefix are refused, as a likely typing error. Either the ranges or an error text
// naming the item at fault.
std::variant<AddressRanges, std::string> parseAddressRanges(std::string_view text);

// What the per-address limits count a client under: an IPv4 address itself (also when it comes
// IPv4-mapped in IPv6), and for IPv6 its /64, the block one subscriber usually holds, so that one
// host cannot step past its limits by changing addresses within its own network.
std::string addressLimitKey(const IpAddress& address);

// The coarser block the limits count an IPv6 client under as well: its /48, the block one site
// usually holds, so that rotating through the /64s of a site gains only the site's allowance.
// Empty for IPv4, which has no such tier.
std::string addressSiteKey(const IpAddress& address);

}  // namespace karvel::service::server
