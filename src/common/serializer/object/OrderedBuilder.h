#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/serializer/object/Json.h"
#include "common/serializer/object/KeyIndex.h"

namespace karvel::common::serializer::object {

// Builds a JsonValue from the reader's events, as the reader's own builder does, but keeps a
// hash index of the keys of each object being read: the ordered object finds a key only by a
// linear scan, so building an object of n members through it costs n² steps. A key that comes
// twice keeps its first place and takes the later value, as with the reader's own builder.
class OrderedBuilder {
public:
    // Texts nested deeper than maxDepth are refused with the reader's parse error.
    OrderedBuilder(JsonValue& root, std::size_t maxDepth) : root_(root), maxDepth_(maxDepth) {}

    // The reader's event interface.
    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(JsonValue::number_integer_t value) { return place(value); }
    bool number_unsigned(JsonValue::number_unsigned_t value) { return place(value); }
    bool number_float(JsonValue::number_float_t value, const JsonValue::string_t&) {
        return place(value);
    }
    bool string(JsonValue::string_t& value) { return place(std::move(value)); }
    bool binary(JsonValue::binary_t& value) { return place(JsonValue::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(JsonValue::object()); }
    bool key(JsonValue::string_t& name);
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonValue::array()); }
    bool end_array() { return close(); }
    // A template, as in the reader's builder, so the error is thrown with its own type.
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

private:
    using Members = JsonValue::object_t;

    // An object or array still being read.
    struct Level {
        JsonValue* container;
        KeyIndex keys;  // objects only
    };

    bool place(JsonValue&& value);
    bool open(JsonValue&& container);
    bool close();

    JsonValue& root_;
    std::size_t maxDepth_;
    std::vector<Level> levels_;
    JsonValue* member_ = nullptr;  // the slot of the member whose key was just read
    JsonValue* placed_ = nullptr;  // where the last value went
};

}  // namespace karvel::common::serializer::object
