#include "common/serializer/object/Json.h"

#include <string>

#include "common/serializer/object/OrderedBuilder.h"

namespace karvel::common::serializer::object {

namespace {

// Deeper texts are refused: reading them is fine, but writing or copying such a value recurses
// once per level and would overflow the stack. No record of this system comes near it.
constexpr std::size_t kMaxDepth = 512;

}  // namespace

JsonValue Json::decode(const std::string& text) const {
    JsonValue value;
    OrderedBuilder builder(value, kMaxDepth);
    constexpr bool kStrict = true;  // nothing may follow the value
    constexpr bool kNoComments = false;
    JsonValue::sax_parse(text, &builder, JsonValue::input_format_t::json, kStrict, kNoComments);
    return value;
}

std::string Json::encode(const JsonValue& value) const {
    // No indentation gives the compact form. The writer already escapes control characters as
    // \u00XX where JSON has no two-character escape; invalid UTF-8 is replaced rather than
    // thrown, so encoding never fails.
    constexpr int kCompact = -1;
    constexpr bool kKeepNonAscii = false;
    return value.dump(kCompact, ' ', kKeepNonAscii,
                      nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace karvel::common::serializer::object
