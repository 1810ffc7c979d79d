/*
 * Reads typed fields out of a decoded service reply without ever throwing. Each reader looks up
 * its member through member(), which yields null for a missing name or for a value that is not an
 * object. It then falls back to a neutral value when the field has the wrong JSON type. Numbers
 * pass through truncated(), which clamps them into 32 bits, and move() builds on positionOf() to
 * read two nested squares.
 */
#include "server/GameRecord.h"

#include <cmath>
#include <limits>
#include <utility>

namespace karvel::server {

namespace {

using common::serializer::object::JsonValue;

constexpr auto kLowest = std::numeric_limits<std::int32_t>::min();
constexpr auto kHighest = std::numeric_limits<std::int32_t>::max();

const JsonValue* member(const JsonValue& record, const std::string& name) {
    // The object check lets any value be searched, including a nested field of any type, and gives
    // null instead of a lookup into a non-object.
    if (!record.is_object()) {
        return nullptr;
    }
    const auto found = record.find(name);
    return found == record.end() ? nullptr : &*found;
}

// Truncation towards zero, held within the 32-bit range; only called on numbers.
std::int32_t truncated(const JsonValue& number) {
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        // An unsigned value is never below zero, so only the upper bound needs checking.
        return value > static_cast<std::uint64_t>(kHighest) ? kHighest
                                                            : static_cast<std::int32_t>(value);
    }
    if (number.is_number_integer()) {
        const auto value = number.get<std::int64_t>();
        if (value < kLowest) {
            return kLowest;
        }
        return value > kHighest ? kHighest : static_cast<std::int32_t>(value);
    }
    // For floats, 3.9 gives 3 and -3.9 gives -3. 5e9 clamps to 2147483647 and -5e9 to -2147483648.
    // NaN, which compares false both ways, is caught first and gives 0.
    const double value = std::trunc(number.get<double>());
    if (std::isnan(value)) {
        return 0;
    }
    if (value < kLowest) {
        return kLowest;
    }
    return value > kHighest ? kHighest : static_cast<std::int32_t>(value);
}

std::optional<Position> positionOf(const JsonValue* record) {
    if (record == nullptr) {
        return std::nullopt;
    }
    const JsonValue* x = member(*record, "x");
    const JsonValue* y = member(*record, "y");
    if (x == nullptr || y == nullptr || !x->is_number() || !y->is_number()) {
        return std::nullopt;
    }
    return Position::_new(truncated(*x), truncated(*y));
}

}  // namespace

GameRecord::GameRecord(JsonValue value) : value_(std::move(value)) {}

bool GameRecord::numberEquals(const std::string& name, std::int32_t number) const {
    const JsonValue* field = member(value_, name);
    if (field == nullptr || !field->is_number()) {
        return false;
    }
    if (field->is_number_float()) {
        // A float field equals a number only when it has no fraction: 3.0 equals 3, while 3.5
        // equals nothing.
        return field->get<double>() == static_cast<double>(number);
    }
    if (field->is_number_unsigned()) {
        // A negative number never equals an unsigned field. Testing the sign first keeps the cast
        // from wrapping -1 to the largest unsigned value.
        return number >= 0 && field->get<std::uint64_t>() == static_cast<std::uint64_t>(number);
    }
    return field->get<std::int64_t>() == number;
}

std::int32_t GameRecord::integer(const std::string& name) const {
    const JsonValue* field = member(value_, name);
    return field != nullptr && field->is_number() ? truncated(*field) : 0;
}

std::string GameRecord::text(const std::string& name) const {
    const JsonValue* field = member(value_, name);
    return field != nullptr && field->is_string() ? field->get<std::string>() : std::string();
}

bool GameRecord::flag(const std::string& name) const {
    const JsonValue* field = member(value_, name);
    return field != nullptr && field->is_boolean() && field->get<bool>();
}

std::optional<Move> GameRecord::move(const std::string& name) const {
    const JsonValue* field = member(value_, name);
    if (field == nullptr) {
        return std::nullopt;
    }
    const std::optional<Position> from = positionOf(member(*field, "from"));
    const std::optional<Position> to = positionOf(member(*field, "to"));
    // Both squares must be present with numeric x and y; one bad coordinate drops the whole move.
    if (!from || !to) {
        return std::nullopt;
    }
    return Move{*from, *to};
}

GameRecord GameRecord::record(const std::string& name) const {
    const JsonValue* found = member(value_, name);
    // The found object is copied into the new record, which therefore does not depend on this one.
    return GameRecord(found != nullptr && found->is_object() ? *found : JsonValue::object());
}

bool GameRecord::has(const std::string& name) const {
    return member(value_, name) != nullptr;
}

}  // namespace karvel::server
