#include "ConnectionPreface.h"

#include "ProxyHeader.h"

namespace karvel::service::server {
namespace {

PrefaceVerdict refuse(std::string reason) {
    return {PrefaceVerdict::Kind::refuse, 0, std::nullopt, std::move(reason)};
}

PrefaceVerdict needMore() {
    return {};
}

}  // namespace

PrefaceVerdict judgePreface(std::span<const std::uint8_t> received, bool fromBalancer) {
    if (received.empty()) {
        return needMore();
    }
    const ProxyParse header = parseProxyHeader(received);
    if (fromBalancer) {
        switch (header.status) {
            case ProxyParseStatus::needMore:
                return received.size() < kMaxProxyHeaderBytes
                           ? needMore()
                           : refuse("no complete PROXY header from a balancer");
            case ProxyParseStatus::complete:
                return {PrefaceVerdict::Kind::proceed, header.length, header.client, {}};
            case ProxyParseStatus::malformed:
                return refuse("from a balancer: " + header.error);
        }
    }
    if (header.status == ProxyParseStatus::malformed) {
        return {PrefaceVerdict::Kind::proceed, 0, std::nullopt, {}};
    }
    // A TLS record never starts with CR; plain HTTP starts with 'P' for POST and PUT, which
    // the parser tells apart from "PROXY " within a few bytes.
    if (header.status == ProxyParseStatus::needMore && received.front() == 'P') {
        return needMore();
    }
    return refuse("a PROXY header from an address not in --proxy-from");
}

}  // namespace karvel::service::server
