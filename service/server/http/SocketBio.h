#pragma once

#include <openssl/bio.h>

#include <cstdint>
#include <span>

namespace karvel::service::server {

// An OpenSSL BIO reading and writing a non-blocking socket directly, so that TLS records go
// between the socket and OpenSSL's own buffers without a copy in between. It gives back
// `alreadyRead` (bytes taken from the socket before TLS began) ahead of the socket's, and
// sends without SIGPIPE. The socket stays the caller's: freeing the BIO does not close it.
BIO* makeSocketBio(int socket, std::span<const std::uint8_t> alreadyRead);

}  // namespace karvel::service::server
