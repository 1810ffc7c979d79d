#pragma once

#include <exception>
#include <optional>
#include <string>

namespace karvel {

// The text by which a caught failure is reported on standard output: the message of an error
// record or a failed request, what() of a standard exception, a thrown text as it is, and a
// fixed text for anything else.
std::string failureText(const std::exception_ptr& failure);

// Whether the failure is a request to the service that went wrong: no exchange, an error status,
// or a reply that is not JSON.
bool isFailedRequest(const std::exception_ptr& failure);

// What the service refused, in its own words, when the failure is its refusal of a request (a
// status from 400 to 499): the reply's JSON `message`, or a plain text naming the status when
// the reply has none. None for any other failure.
std::optional<std::string> refusalText(const std::exception_ptr& failure);

}  // namespace karvel
