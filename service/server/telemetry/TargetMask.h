#pragma once

#include <string>
#include <string_view>

namespace karvel::service::server {

// The text as fit for a log. Game ids are join codes and player ids are secrets: every run of
// hexadecimal digits and hyphens holding 32 digits or more (the shape of both) becomes "-",
// wherever it stands.
std::string withIdsMasked(std::string_view text);

// The target as fit for a log: ids masked as above, and whatever stands in a player id's or a
// join code's slot (after /pass/, /code/, /watch/ and the like) masked too, should a client have
// put a malformed secret there.
std::string loggableTarget(std::string_view target);

}  // namespace karvel::service::server
