#pragma once

#include <string>
#include <vector>

#include "browser/api/Connection.h"
#include "browser/api/Resolver.h"

namespace karvel::browser::api {

// A TCP connection over a non-blocking socket, every wait bounded by the step's deadline.
class TcpConnection : public Connection {
public:
    // Tries each address in turn, each with an equal share of the time left, so that one that
    // drops connection requests silently cannot use up the time of those after it. Throws the
    // deadline's text when an attempt ran out of time and none succeeded, else "Failed to
    // connect on " + place.
    TcpConnection(const std::vector<Address>& addresses, const std::string& place,
                  const Deadline& deadline);
    ~TcpConnection() override;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    void send(std::string_view bytes, const Deadline& deadline) override;
    std::size_t receive(char* buffer, std::size_t capacity, const Deadline& deadline) override;

    // Sends what the socket takes at once (at least one byte); for layers that write in parts.
    std::size_t sendSome(std::string_view bytes, const Deadline& deadline);

private:
    // Waits until the socket is ready for events; false once the deadline has passed.
    bool waitReady(short events, const Deadline& deadline) const;
    // The same, failing with the deadline's text.
    void waitFor(short events, const Deadline& deadline) const;

    int socket_ = -1;
};

}  // namespace karvel::browser::api
