#include "TlsContext.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace karvel::service::server {
namespace {

// TLS 1.2 suites with an ephemeral key exchange and authenticated encryption; no CBC, no RSA key
// transport. TLS 1.3 offers nothing else.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr long kSessionCacheSize = 20'000;

void require(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// What every context of the process shares, kept by each context in its ex_data and freed with it.
struct SharedState {
    std::shared_ptr<TicketKeyRing> ticketKeys;
    std::shared_ptr<HandshakeCounts> counts;
    std::chrono::seconds sessionLifetime;
};

int sharedStateIndex() {
    static const int index = SSL_CTX_get_ex_new_index(
        0, nullptr, nullptr, nullptr, [](void*, void* state, CRYPTO_EX_DATA*, int, long, void*) {
            delete static_cast<SharedState*>(state);
        });
    return index;
}

SharedState& sharedStateOf(const SSL* connection) {
    return *static_cast<SharedState*>(
        SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), sharedStateIndex()));
}

void countHandshake(const SSL* connection, int where, int) {
    if ((where & SSL_CB_HANDSHAKE_DONE) != 0) {
        HandshakeCounts& counts = *sharedStateOf(connection).counts;
        ++(SSL_session_reused(connection) == 1 ? counts.resumed : counts.full);
    }
}

bool setHmacKey(EVP_MAC_CTX* hmac, const TicketKey& key) {
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_KEY,
                                          const_cast<std::uint8_t*>(key.hmacSecret.data()),
                                          key.hmacSecret.size()),
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    return EVP_MAC_CTX_set_params(hmac, params) == 1;
}

// OpenSSL's ticket callback: seals a new ticket with the encrypting key (encrypt = 1), or opens
// one with the key its name gives. Returns 1 for success, 2 for success with a new ticket to be
// sent, 0 for an unknown key (a full handshake) and -1 for an error.
int sealOrOpenTicket(SSL* connection, unsigned char keyName[TicketKey::kNameBytes],
                     unsigned char iv[EVP_MAX_IV_LENGTH], EVP_CIPHER_CTX* cipher, EVP_MAC_CTX* hmac,
                     int encrypt) {
    TicketKeyRing& keys = *sharedStateOf(connection).ticketKeys;
    // Fetched once: the legacy EVP_aes_256_cbc() makes OpenSSL look the cipher up by name in its
    // providers at every use, under their locks, two tickets a full handshake.
    static EVP_CIPHER* const aes = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    if (aes == nullptr) {
        return -1;
    }
    if (encrypt == 1) {
        const TicketKey key = keys.encryptingKey();
        if (RAND_bytes(iv, EVP_CIPHER_get_iv_length(aes)) != 1 ||
            EVP_EncryptInit_ex(cipher, aes, nullptr, key.aesKey.data(), iv) != 1 ||
            !setHmacKey(hmac, key)) {
            return -1;
        }
        std::copy(key.name.begin(), key.name.end(), keyName);
        return 1;
    }
    const std::optional<TicketKeyRing::Found> found = keys.keyNamed(keyName);
    if (!found) {
        return 0;
    }
    if (!setHmacKey(hmac, found->key) ||
        EVP_DecryptInit_ex(cipher, aes, nullptr, found->key.aesKey.data(), iv) != 1) {
        return -1;
    }
    // A TLS 1.3 ticket is meant for one use, and OpenSSL sends no new one after a resumption
    // unless asked: ask, so that a client polling every second always holds a fresh ticket.
    const bool renew = !found->current || SSL_version(connection) == TLS1_3_VERSION;
    return renew ? 2 : 1;
}

// A session's tickets carry the wall-clock second of its full handshake (wall clock, as another
// instance may open them), since OpenSSL starts a TLS 1.3 session's clock again with each ticket
// it sends after a resumption: alone, that would let a client chain resumptions forever without
// another certificate check or key agreement with the certificate's key.
using Stamp = std::array<unsigned char, 8>;

std::int64_t wallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<std::int64_t> fullHandshakeTime(const SSL_SESSION* session) {
    void* data = nullptr;
    std::size_t length = 0;
    if (SSL_SESSION_get0_ticket_appdata(const_cast<SSL_SESSION*>(session), &data, &length) != 1 ||
        length != Stamp().size()) {
        return std::nullopt;
    }
    std::uint64_t seconds = 0;
    for (std::size_t i = 0; i < length; ++i) {
        seconds = seconds << 8 | static_cast<const unsigned char*>(data)[i];
    }
    return static_cast<std::int64_t>(seconds);
}

// Before each ticket is sealed: a session resumed keeps the time its tickets carried.
int stampFullHandshake(SSL* connection, void*) {
    SSL_SESSION* session = SSL_get_session(connection);
    if (session == nullptr) {
        return 0;
    }
    if (fullHandshakeTime(session)) {
        return 1;
    }
    Stamp stamp{};
    auto seconds = static_cast<std::uint64_t>(wallSeconds());
    for (auto byte = stamp.rbegin(); byte != stamp.rend(); ++byte, seconds >>= 8) {
        *byte = static_cast<unsigned char>(seconds & 0xff);
    }
    return SSL_SESSION_set1_ticket_appdata(session, stamp.data(), stamp.size());
}

// After a ticket is opened: one whose session's full handshake is older than the lifetime, or
// that does not say when it was, means a full handshake. Other outcomes are OpenSSL's own.
SSL_TICKET_RETURN checkSessionAge(SSL* connection, SSL_SESSION* session, const unsigned char*,
                                  std::size_t, SSL_TICKET_STATUS status, void*) {
    switch (status) {
        case SSL_TICKET_SUCCESS:
        case SSL_TICKET_SUCCESS_RENEW:
            break;
        case SSL_TICKET_NONE:
        case SSL_TICKET_EMPTY:
        case SSL_TICKET_NO_DECRYPT:
            return SSL_TICKET_RETURN_IGNORE_RENEW;
        default:
            return SSL_TICKET_RETURN_ABORT;
    }
    const std::optional<std::int64_t> since = fullHandshakeTime(session);
    if (!since || wallSeconds() - *since >= sharedStateOf(connection).sessionLifetime.count()) {
        return SSL_TICKET_RETURN_IGNORE_RENEW;
    }
    return status == SSL_TICKET_SUCCESS ? SSL_TICKET_RETURN_USE : SSL_TICKET_RETURN_USE_RENEW;
}

}  // namespace

std::shared_ptr<boost::asio::ssl::context> makeServerTlsContext(
    const std::string& certFile, const std::string& keyFile,
    std::shared_ptr<TicketKeyRing> ticketKeys, std::chrono::seconds sessionLifetime,
    std::shared_ptr<HandshakeCounts> counts) {
    namespace ssl = boost::asio::ssl;
    auto tls = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX* native = tls->native_handle();
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                     ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                     ssl::context::single_dh_use);
    require(SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) == 1 &&
                SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION) == 1,
            "cannot restrict TLS to versions 1.2 and 1.3");
    SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    require(SSL_CTX_set_cipher_list(native, kTls12Ciphers) == 1, "cannot set the TLS 1.2 suites");
    require(SSL_CTX_set1_groups_list(native, "X25519:P-256") == 1, "cannot set the key groups");
    // Not swept for expired sessions every 255 handshakes (a walk of the whole cache, under its
    // lock): the size bounds it, the oldest leaving first, and an expired one is never resumed.
    SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_SERVER | SSL_SESS_CACHE_NO_AUTO_CLEAR);
    SSL_CTX_sess_set_cache_size(native, kSessionCacheSize);
    // A process's own key opens tickets for one rotation period after it stopped sealing them.
    sessionLifetime =
        std::min<std::chrono::seconds>(sessionLifetime, TicketKeyRing::kRotationPeriod);
    SSL_CTX_set_timeout(native, static_cast<long>(sessionLifetime.count()));
    auto* shared = new SharedState{std::move(ticketKeys), std::move(counts), sessionLifetime};
    if (SSL_CTX_set_ex_data(native, sharedStateIndex(), shared) != 1) {
        delete shared;
        throw std::runtime_error("cannot attach the session ticket keys");
    }
    SSL_CTX_set_info_callback(native, countHandshake);
    require(SSL_CTX_set_tlsext_ticket_key_evp_cb(native, sealOrOpenTicket) == 1,
            "cannot set the session ticket callback");
    require(
        SSL_CTX_set_session_ticket_cb(native, stampFullHandshake, checkSessionAge, nullptr) == 1,
        "cannot set the session age callbacks");
    // The chain sent is the file's: OpenSSL would otherwise try at every handshake to complete a
    // lone certificate from the context's trust store, which is empty in a server.
    SSL_CTX_set_mode(native, SSL_MODE_NO_AUTO_CHAIN);
    tls->use_certificate_chain_file(certFile);
    tls->use_private_key_file(keyFile, ssl::context::pem);
    require(SSL_CTX_check_private_key(native) == 1,
            "the private key does not belong to the certificate");
    return tls;
}

}  // namespace karvel::service::server
