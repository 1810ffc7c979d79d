#include "common/serializer/object/OrderedBuilder.h"

namespace karvel::common::serializer::object {

bool OrderedBuilder::key(JsonValue::string_t& name) {
    Level& level = levels_.back();
    auto& members = level.container->get_ref<Members&>();
    // Added first and taken back when the index already holds the key: the index compares
    // members only by their place in the object.
    members.emplace_back(std::move(name), nullptr);
    const std::size_t added = members.size() - 1;
    const std::size_t found = level.keys.findOrAdd(members, added);
    if (found != added) {
        members.pop_back();
    }
    member_ = &members.begin()[static_cast<std::ptrdiff_t>(found)].second;
    return true;
}

bool OrderedBuilder::place(JsonValue&& value) {
    if (levels_.empty()) {
        root_ = std::move(value);
        placed_ = &root_;
    } else if (levels_.back().container->is_array()) {
        auto& elements = levels_.back().container->get_ref<JsonValue::array_t&>();
        placed_ = &elements.emplace_back(std::move(value));
    } else {
        *member_ = std::move(value);
        placed_ = member_;
    }
    return true;
}

bool OrderedBuilder::open(JsonValue&& container) {
    if (levels_.size() >= maxDepth_) {
        throw JsonValue::parse_error::create(
            101, 0, "nesting deeper than " + std::to_string(maxDepth_) + " levels", nullptr);
    }
    place(std::move(container));
    // The parent does not grow while this level is read, so placed_ stays where it is.
    levels_.push_back(Level{placed_, {}});
    return true;
}

bool OrderedBuilder::close() {
    levels_.pop_back();
    return true;
}

}  // namespace karvel::common::serializer::object
