#pragma once

#include <string>
#include <string_view>

namespace karvel::service::server {

// The text as fit for a log. Game ids are join codes and player ids are secrets: every run of
// hexadecimal digits and hyphens holding 32 digits or more (the shape of both) becomes "-",
// wherever it stands.
std::string withIdsMasked(std::string_view text);

// The target as fit for a log, judged after percent-decoding so that no spelling of an id
// escapes: under /api/game/ every segment is masked but the words of the routes (join, move,
// pass and the like), so the game id, the player id after pass/, leave/, hint/, presence/ or
// claim/, and whatever a client put in their places. Elsewhere the rest of the path after a word
// that a secret follows (code/ for a join code, watch/ for a watch link, pass/ and the like) is
// masked, every other segment and the query string with ids masked as above. What still holds a
// percent escape after a few rounds of decoding is masked whole.
std::string loggableTarget(std::string_view target);

}  // namespace karvel::service::server
