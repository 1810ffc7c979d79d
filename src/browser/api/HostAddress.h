#pragma once

#include <mbedtls/x509_crt.h>

#include <optional>
#include <string>
#include <vector>

namespace karvel::browser::api {

// The bytes of an IPv4 or IPv6 address written as host, in network order; nothing when host
// is a name.
std::optional<std::vector<unsigned char>> addressOf(const std::string& host);

// True when the certificate's subjectAltName lists exactly this address among its IP entries.
bool listsAddress(const mbedtls_x509_crt& certificate, const std::vector<unsigned char>& address);

}  // namespace karvel::browser::api
