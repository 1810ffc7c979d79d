#include "browser/api/HostAddress.h"

#include <arpa/inet.h>
#include <mbedtls/asn1.h>

#include <algorithm>
#include <array>

namespace karvel::browser::api {

namespace {

// The iPAddress choice of GeneralName: context-specific, primitive, number 7.
constexpr int kIpAddressTag = MBEDTLS_ASN1_CONTEXT_SPECIFIC | 7;

}  // namespace

std::optional<std::vector<unsigned char>> addressOf(const std::string& host) {
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET, host.c_str(), bytes.data()) == 1) {
        return std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4);
    }
    if (::inet_pton(AF_INET6, host.c_str(), bytes.data()) == 1) {
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }
    return std::nullopt;
}

bool listsAddress(const mbedtls_x509_crt& certificate, const std::vector<unsigned char>& address) {
    // mbed TLS keeps every subjectAltName entry here raw, with its tag, though it matches only
    // the DNS ones itself.
    for (const mbedtls_x509_sequence* entry = &certificate.subject_alt_names; entry != nullptr;
         entry = entry->next) {
        const mbedtls_x509_buf& name = entry->buf;
        if (name.tag == kIpAddressTag && name.p != nullptr &&
            std::equal(name.p, name.p + name.len, address.begin(), address.end())) {
            return true;
        }
    }
    return false;
}

}  // namespace karvel::browser::api
