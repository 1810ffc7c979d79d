#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace karvel::service::server {

// One session ticket key: the name a ticket carries in clear, the HMAC-SHA256 secret and the
// AES-256 key. In a key file these are the 80 bytes of a key in that order, as nginx reads them.
struct TicketKey {
    static constexpr std::size_t kNameBytes = 16;
    static constexpr std::size_t kSecretBytes = 32;
    static constexpr std::size_t kFileBytes = kNameBytes + 2 * kSecretBytes;

    std::array<std::uint8_t, kNameBytes> name{};
    std::array<std::uint8_t, kSecretBytes> hmacSecret{};
    std::array<std::uint8_t, kSecretBytes> aesKey{};
};

// A key file is text: one key per line, its 80 bytes in base64 (108 characters); blank lines and
// lines starting with '#' are skipped. The first key encrypts new tickets, the others only
// decrypt, so a key can be spread to every machine as a second line before it is promoted.
// Gives the keys in file order, or an error naming the line; no keys at all is an error.
std::variant<std::vector<TicketKey>, std::string> parseTicketKeys(std::string_view text);

// Whoever reads a key file can decrypt recorded sessions: it must belong to the service's user
// and be open to nobody else. Says what is wrong with a file of this mode and owner, if anything.
std::optional<std::string> ticketKeyFileAccessProblem(mode_t mode, uid_t owner, uid_t service);

// The keys that all TLS contexts of a process use, so that a certificate reload keeps tickets
// valid. Either read from a file shared by the instances of a cluster (replaced on reload), or
// the process's own: a new random key every rotation period, the previous one still decrypting.
class TicketKeyRing {
public:
    static constexpr std::chrono::hours kRotationPeriod{1};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The process's own rotating keys, rotated by `now`'s time.
    explicit TicketKeyRing(Clock now = std::chrono::steady_clock::now);
    // The keys of a file; throws std::runtime_error when the file cannot be read or parsed, or
    // when others than the service's user may have access to it.
    explicit TicketKeyRing(std::string file);

    // Re-reads the file, with the same checks; on failure the keys in use stay and the error is
    // given back.
    std::optional<std::string> reload();
    const std::string& file() const { return file_; }

    // The key for a new ticket.
    TicketKey encryptingKey();
    // The key named by a ticket, and whether it is the encrypting one (else the ticket should be
    // renewed); nothing for an unknown name, which means a full handshake.
    struct Found {
        TicketKey key;
        bool current = false;
    };
    std::optional<Found> keyNamed(const std::uint8_t* name);

private:
    void rotateIfDue();

    const std::string file_;  // empty: the process's own keys
    std::mutex mutex_;
    std::vector<TicketKey> keys_;  // the first encrypts
    Clock now_;
    std::chrono::steady_clock::time_point rotated_;
};

}  // namespace karvel::service::server
