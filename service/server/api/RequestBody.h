#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Position.h"
#include "Reply.h"

namespace karvel::service::server {

// Reading the members of a request's JSON body; each gives nothing for a member that is missing
// or of another type or range, so that bad input gets a 400 rather than reaching the game.

std::optional<nlohmann::json> parseObject(const std::string& body);
// An integer small enough for a board coordinate, a team or a level.
std::optional<std::int32_t> smallInteger(const nlohmann::json& object, const char* key);
std::optional<std::string> stringMember(const nlohmann::json& object, const char* key);
// An object with the integers x and y.
std::optional<Position> positionMember(const nlohmann::json& object, const char* key);

// The 400 reply to a body that is not as the endpoint expects.
Reply malformed(const std::string& what);

}  // namespace karvel::service::server
