/*
 * Loads, checks and keeps TLS session ticket keys. A key file is opened once, and its owner and
 * mode are checked on the open descriptor. Its text is then split into lines, and each line is
 * decoded from base64 into a name, an HMAC secret and an AES key; bad lines and repeated names are
 * refused. TicketKeyRing holds either a file's keys, swapped whole by reload under its mutex, or
 * its own random keys, which rotateIfDue renews each period. Both lookups lock the mutex and
 * rotate first.
 */
#include "TicketKeys.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace karvel::service::server {
namespace {

// 80 bytes are 26 groups of three and two left over: 27 groups of four characters, one of them
// '=' padding.
constexpr std::size_t kBase64Chars = 108;

std::string_view trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

std::optional<TicketKey> decodeKey(std::string_view text) {
    // Needs exactly 108 characters ending in one '=' but not two, the only padding that 80 bytes
    // produce.
    if (text.size() != kBase64Chars || text.back() != '=' || text[text.size() - 2] == '=') {
        return std::nullopt;
    }
    // EVP_DecodeBlock ignores padding: 108 characters always decode to 81 bytes, the last coming
    // from the '=' group, hence one more than kFileBytes.
    std::array<unsigned char, TicketKey::kFileBytes + 1> bytes{};
    const int decoded =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    // A character outside base64 makes EVP_DecodeBlock return -1, which fails this check.
    if (decoded != static_cast<int>(bytes.size())) {
        return std::nullopt;
    }
    TicketKey key;
    const unsigned char* name = bytes.data();
    // Splits the bytes in file order: 0–15 the name, 16–47 the HMAC secret, 48–79 the AES key.
    const unsigned char* hmacSecret = name + TicketKey::kNameBytes;
    const unsigned char* aesKey = hmacSecret + TicketKey::kSecretBytes;
    std::copy_n(name, key.name.size(), key.name.begin());
    std::copy_n(hmacSecret, key.hmacSecret.size(), key.hmacSecret.begin());
    std::copy_n(aesKey, key.aesKey.size(), key.aesKey.begin());
    return key;
}

TicketKey randomKey() {
    TicketKey key;
    // If any part cannot be drawn, this throws rather than return a key that is only partly
    // random.
    if (RAND_bytes(key.name.data(), static_cast<int>(key.name.size())) != 1 ||
        RAND_bytes(key.hmacSecret.data(), static_cast<int>(key.hmacSecret.size())) != 1 ||
        RAND_bytes(key.aesKey.data(), static_cast<int>(key.aesKey.size())) != 1) {
        throw std::runtime_error("no random bytes for a session ticket key");
    }
    return key;
}

std::string octal(mode_t mode) {
    char text[8];
    // Keeps the permission and special bits only, so 0100640 prints as 0640.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Reads the file into `text` after checking, on the file opened, who may have access to it.
// Gives what is wrong, empty when nothing is.
std::string readCheckedFile(const std::string& file, std::string& text) {
    // fstat runs on this descriptor, so the file that is checked is the same one that is read,
    // even if the path changes.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "cannot read the ticket key file " + file + ": " + std::strerror(errno);
    }
    struct stat status {};
    std::string problem;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "the ticket key file " + file + " is not a regular file";
    } else if (auto access =
                   ticketKeyFileAccessProblem(status.st_mode, status.st_uid, ::geteuid())) {
        problem = "the ticket key file " + file + " " + *access;
    } else {
        char buffer[4096];
        ssize_t got = 0;
        // got ends at 0 at end of file, or negative on a read error, which is then reported with
        // errno.
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        if (got < 0) {
            problem = "cannot read the ticket key file " + file + ": " + std::strerror(errno);
        }
    }
    ::close(fd);
    return problem;
}

std::variant<std::vector<TicketKey>, std::string> readKeyFile(const std::string& file) {
    std::string text;
    if (std::string problem = readCheckedFile(file, text); !problem.empty()) {
        return problem;
    }
    // An empty file gets its own message before parseTicketKeys could answer "no keys".
    if (text.empty()) {
        return "the ticket key file " + file + " is empty";
    }
    auto parsed = parseTicketKeys(text);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        return "ticket key file " + file + ": " + *error;
    }
    return parsed;
}

}  // namespace

std::optional<std::string> ticketKeyFileAccessProblem(mode_t mode, uid_t owner, uid_t service) {
    // The owner is checked first, so a wrong owner is reported even when the mode is wrong too.
    if (owner != service) {
        return "is owned by uid " + std::to_string(owner) + ", not by the service's user (uid " +
               std::to_string(service) + ")";
    }
    // Any group or other bit fails: 0600 and 0400 pass, 0640 does not.
    if ((mode & (S_IRWXG | S_IRWXO)) != 0) {
        return "has mode " + octal(mode) +
               ": nobody but its owner may have access to it (chmod 600)";
    }
    return std::nullopt;
}

std::variant<std::vector<TicketKey>, std::string> parseTicketKeys(std::string_view text) {
    std::vector<TicketKey> keys;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // A last line without a newline gives npos, so end becomes the text's size and
        // remove_prefix below takes the rest.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // Blank and comment lines are counted too, so errors name the line as it stands in the
        // file.
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::optional<TicketKey> key = decodeKey(line);
        if (!key) {
            return "line " + std::to_string(lineNumber) + " is not 80 bytes in base64";
        }
        // keyNamed returns the first match, so a later key with the same name would never be
        // found.
        const bool repeated = std::any_of(keys.begin(), keys.end(),
                                          [&](const TicketKey& k) { return k.name == key->name; });
        if (repeated) {
            return "line " + std::to_string(lineNumber) + " repeats the name of an earlier key";
        }
        keys.push_back(*key);
    }
    if (keys.empty()) {
        return std::string("no keys");
    }
    return keys;
}

// Starts with one random key, and the rotation clock starts at construction.
TicketKeyRing::TicketKeyRing(Clock now)
    : keys_{randomKey()}, now_(std::move(now)), rotated_(now_()) {}

TicketKeyRing::TicketKeyRing(std::string file) : file_(std::move(file)) {
    // A bad file at start-up is fatal, whereas a failed reload keeps the keys in use.
    if (const auto error = reload()) {
        throw std::runtime_error(*error);
    }
}

std::optional<std::string> TicketKeyRing::reload() {
    if (file_.empty()) {
        return std::nullopt;
    }
    // The file is read and parsed before the lock, so lookups wait only for the swap.
    auto read = readKeyFile(file_);
    if (auto* error = std::get_if<std::string>(&read)) {
        return *error;
    }
    const std::lock_guard lock(mutex_);
    keys_ = std::move(std::get<std::vector<TicketKey>>(read));
    return std::nullopt;
}

void TicketKeyRing::rotateIfDue() {
    // Keys from a file never rotate. Every caller already holds mutex_.
    if (!file_.empty()) {
        return;
    }
    const auto now = now_();
    // Example: with the one-hour period, a call 59 minutes after the last rotation does nothing;
    // at 61 minutes a new key goes in front.
    if (now - rotated_ < kRotationPeriod) {
        return;
    }
    // Keeps two keys: the previous encrypting key still decrypts for one more period. After a long
    // idle stretch, one call rotates only once.
    keys_.insert(keys_.begin(), randomKey());
    keys_.resize(2);
    rotated_ = now;
}

TicketKey TicketKeyRing::encryptingKey() {
    const std::lock_guard lock(mutex_);
    rotateIfDue();
    // Returns a copy, so the caller's key stays whole after the lock is released.
    return keys_.front();
}

std::optional<TicketKeyRing::Found> TicketKeyRing::keyNamed(const std::uint8_t* name) {
    const std::lock_guard lock(mutex_);
    rotateIfDue();
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (std::memcmp(keys_[i].name.data(), name, TicketKey::kNameBytes) == 0) {
            // current is true only for the front key; a match further back means the ticket should
            // be renewed.
            return Found{keys_[i], i == 0};
        }
    }
    return std::nullopt;
}

}  // namespace karvel::service::server
