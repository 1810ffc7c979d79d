/*
 * Reads request bodies: JSON is parsed without exceptions, then typed members are taken out, each
 * giving nothing on any mismatch so the endpoint can answer 400.
 */
#include "RequestBody.h"

namespace karvel::service::server {
namespace {

// Board coordinates are tiny; anything far outside is refused before it reaches the rules.
constexpr std::int64_t kCoordinateBound = 1000;

}  // namespace

std::optional<nlohmann::json> parseObject(const std::string& body) {
    // The false argument makes bad JSON give a discarded value instead of throwing; a valid array
    // or number is refused by the object check.
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> smallInteger(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    // Unsigned values need only the upper bound, being never negative; a value such as 2^64-1 is
    // refused before the cast to int32.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value <= kCoordinateBound ? std::optional<std::int32_t>(value) : std::nullopt;
    }
    // Signed values must lie in -1000..1000, so the cast to int32 cannot overflow; floats were
    // already refused by the integer check.
    const auto value = found->get<std::int64_t>();
    return value >= -kCoordinateBound && value <= kCoordinateBound
               ? std::optional<std::int32_t>(value)
               : std::nullopt;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<Position> positionMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object()) {
        return std::nullopt;
    }
    // Both members must pass smallInteger: {"x": 3} alone, or {"x": 3, "y": 2.5}, gives nothing.
    const auto x = smallInteger(*found, "x");
    const auto y = smallInteger(*found, "y");
    if (!x || !y) {
        return std::nullopt;
    }
    return Position{*x, *y};
}

Reply malformed(const std::string& what) {
    return rejection({400, "Malformed request: " + what});
}

}  // namespace karvel::service::server
