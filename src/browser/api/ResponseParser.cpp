/*
 * Parses one HTTP/1.1 reply from a ByteSource in a fixed order: the status line, then the headers
 * (which set the body's framing and Retry-After), then a call to onStatus, then the body unless
 * the status never has one. ReplyReader wraps the source in a BufferedReader. It keeps one header
 * byte budget, shared by the status line, the headers and chunk trailers. Every malformed or
 * oversized part raises a TransportError with a short text, which the client reports as the
 * failure.
 */
#include "browser/api/ResponseParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "browser/api/BufferedReader.h"
#include "browser/api/Regex.h"
#include "browser/api/TransportError.h"

namespace karvel::browser::api {

namespace {

// A chunk size line is short; anything longer is not one.
constexpr std::size_t kMaxChunkLine = 256;
// Eight hex digits already exceed any body the client accepts; more are refused outright so
// that the size can never overflow.
constexpr std::size_t kMaxChunkDigits = 8;

const Regex& chunkSizePattern() {
    // Hex digits, optional spaces, then CRLF, anchored at the start. A chunk extension after ';'
    // does not match, so that chunk fails.
    static const Regex pattern("^([0-9A-Fa-f]+)[ ]*\r\n");
    return pattern;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// Delay-seconds as "Retry-After" gives them; nullopt for a date or anything else.
std::optional<std::chrono::seconds> delaySeconds(std::string_view text) {
    std::uint32_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // allDigits rejects a sign or blanks, and from_chars fails on a value past 32 bits. So "120"
    // gives 120 s, while a date or "-1" gives none.
    if (!allDigits(text) || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return std::chrono::seconds(seconds);
}

[[noreturn]] void throwBodyTooLarge() {
    throw TransportError("Response body too large");
}

// How the body is delimited, as the headers say.
struct Framing {
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;
};

class ReplyReader {
public:
    ReplyReader(ByteSource& source, const ResponseLimits& limits)
        : reader_(source), limits_(limits), headerBytesLeft_(limits.maxHeaderBytes) {}

    // The status is the second blank-separated word of the status line.
    int readStatus() {
        const std::string line = readHeaderLine();
        const std::string_view text = line;
        // For "HTTP/1.1 200 OK" the first space is at 8 and the word starts at 9, giving "200". A
        // line with no space yields npos from both finds and is refused.
        const auto start = text.find_first_not_of(' ', text.find(' '));
        if (!text.starts_with("HTTP/") || start == std::string_view::npos) {
            throw TransportError("Response status error");
        }
        const std::string_view word = text.substr(start, text.find(' ', start) - start);
        int status = 0;
        // At most three digits, and not all zeros, so only codes 1 to 999 pass.
        if (!allDigits(word) || word.size() > 3) {
            throw TransportError("Response status error");
        }
        std::from_chars(word.data(), word.data() + word.size(), status);
        if (status == 0) {
            throw TransportError("Response status error");
        }
        return status;
    }

    Framing readHeaders(HttpReply& reply) {
        Framing framing;
        for (std::string line = readHeaderLine(); !line.empty(); line = readHeaderLine()) {
            const auto colon = line.find(':');
            const std::string_view name = std::string_view(line).substr(0, colon);
            if (colon == std::string::npos || name.empty() ||
                name.find_first_of(" \t") != std::string_view::npos) {
                throw TransportError("Invalid header");
            }
            const std::string_view value = trimBlanks(std::string_view(line).substr(colon + 1));
            if (equalsIgnoringCase(name, "content-length")) {
                noteContentLength(value, framing);
            } else if (equalsIgnoringCase(name, "transfer-encoding")) {
                // Once chunked is seen it stays set. Only a value that is "chunked" as a whole, in
                // any case, sets it.
                framing.chunked = framing.chunked || equalsIgnoringCase(value, "chunked");
            } else if (equalsIgnoringCase(name, "retry-after")) {
                // A later Retry-After replaces an earlier one, and one that is not plain seconds
                // clears it.
                reply.retryAfter = delaySeconds(value);
            }
        }
        return framing;
    }

    std::string readBody(const Framing& framing) {
        std::string body;
        // Chunked framing wins over Content-Length. With neither, the body runs to the close of
        // the connection, bounded by maxBodyBytes.
        if (framing.chunked) {
            readChunks(body);
        } else if (framing.contentLength) {
            reader_.readExact(*framing.contentLength, body);
        } else if (!reader_.readToClose(limits_.maxBodyBytes, body)) {
            throwBodyTooLarge();
        }
        return body;
    }

private:
    // One line of the status line, headers or trailers, without its line ending; every byte
    // counts against the header limit.
    std::string readHeaderLine() {
        std::optional<std::string> line = reader_.readLine(headerBytesLeft_);
        if (!line) {
            throw TransportError("Response headers too large");
        }
        // The +1 counts the line feed, which the returned line no longer holds.
        headerBytesLeft_ -= line->size() + 1;
        if (line->find('\0') != std::string::npos) {
            throw TransportError("Invalid header");
        }
        // Only a trailing CR is removed, so a line ended by a bare LF is accepted too.
        if (!line->empty() && line->back() == '\r') {
            line->pop_back();
        }
        return std::move(*line);
    }

    void noteContentLength(std::string_view value, Framing& framing) const {
        std::uint64_t length = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), length);
        // Repeated Content-Length headers must agree: "12" then "12" passes, but "12" then "13"
        // fails. A sign, a blank or a value beyond 64 bits is refused.
        if (!allDigits(value) || error != std::errc() || end != value.data() + value.size() ||
            (framing.contentLength && *framing.contentLength != length)) {
            throw TransportError("Invalid content-length");
        }
        if (length > limits_.maxBodyBytes) {
            throwBodyTooLarge();
        }
        framing.contentLength = length;
    }

    void readChunks(std::string& body) {
        for (std::uint64_t size = readChunkSize(); size > 0; size = readChunkSize()) {
            // body.size() never exceeds maxBodyBytes, so the subtraction cannot wrap. With a limit
            // of 1000 and 900 bytes already read, a chunk of 0x80 (128) is refused.
            if (size > limits_.maxBodyBytes - body.size()) {
                throwBodyTooLarge();
            }
            reader_.readExact(size, body);
            std::string ending;
            reader_.readExact(2, ending);
            if (ending != "\r\n") {
                throw TransportError("Invalid chunk");
            }
        }
        // Trailers are read and dropped; a close right after the last chunk still leaves a
        // whole body.
        if (reader_.atEnd()) {
            return;
        }
        while (!readHeaderLine().empty()) {
        }
    }

    std::uint64_t readChunkSize() {
        std::optional<std::string> line = reader_.readLine(kMaxChunkLine);
        if (!line) {
            throw TransportError("Invalid chunk");
        }
        // The line arrives without its line feed, and the pattern needs the full CRLF, so a size
        // line must end in CR.
        line->push_back('\n');
        const auto groups = chunkSizePattern().match(*line);
        if (!groups || (*groups)[1].size() > kMaxChunkDigits) {
            throw TransportError("Invalid chunk");
        }
        const std::string_view digits = (*groups)[1];
        std::uint64_t size = 0;
        // At most eight hex digits, so the largest size, 0xFFFFFFFF, fits; "1a" gives 26.
        std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
        return size;
    }

    BufferedReader reader_;
    const ResponseLimits& limits_;
    std::size_t headerBytesLeft_;
};

bool hasNoBody(int status) {
    // Informational replies, 204 and 304 carry no body whatever their framing headers say, so no
    // body is read for them.
    return status < 200 || status == 204 || status == 304;
}

}  // namespace

HttpReply readResponse(ByteSource& source, const std::function<void(int status)>& onStatus,
                       const ResponseLimits& limits) {
    ReplyReader reader(source, limits);
    HttpReply reply;
    reply.status = reader.readStatus();
    const Framing framing = reader.readHeaders(reply);
    // onStatus runs after every header is read and before the body. If it throws, the body is
    // never read.
    onStatus(reply.status);
    if (!hasNoBody(reply.status)) {
        reply.body = reader.readBody(framing);
    }
    return reply;
}

}  // namespace karvel::browser::api
