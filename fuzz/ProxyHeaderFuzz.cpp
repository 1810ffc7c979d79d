// Parses arbitrary bytes as the start of a proxied connection and checks that the verdict is
// consistent: a complete header is complete at exactly its own length and no sooner.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ProxyHeader.h"

using karvel::service::server::kMaxProxyHeaderBytes;
using karvel::service::server::parseProxyHeader;
using karvel::service::server::ProxyParseStatus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto result = parseProxyHeader(bytes);
    if (result.status == ProxyParseStatus::malformed && result.error.empty()) {
        __builtin_trap();
    }
    if (result.status != ProxyParseStatus::complete) {
        return 0;
    }
    if (result.length == 0 || result.length > size || result.length > kMaxProxyHeaderBytes) {
        __builtin_trap();
    }
    const auto exact = parseProxyHeader(bytes.first(result.length));
    const auto shorter = parseProxyHeader(bytes.first(result.length - 1));
    if (exact.status != ProxyParseStatus::complete || exact.length != result.length ||
        exact.client != result.client || shorter.status != ProxyParseStatus::needMore) {
        __builtin_trap();
    }
    return 0;
}
