#pragma once

#include <optional>
#include <string>

namespace karvel::service::server {

// Why a request was refused: the HTTP status to answer with and a sentence for people. The one
// status-and-message type of the service: the rules give it, a failing store carries it, and the
// API turns it into its reply.
struct Rejection {
    int status;
    std::string message;
};
using Outcome = std::optional<Rejection>;  // empty when the change was made

// The refusal of any request naming a game that does not exist (or no longer does).
inline Rejection noSuchGame() {
    return {404, "No game has this id"};
}

}  // namespace karvel::service::server
