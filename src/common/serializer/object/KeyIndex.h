#pragma once

#include <cstddef>
#include <vector>

#include "common/serializer/object/Json.h"

namespace karvel::common::serializer::object {

// The members of one object being read, found by key in constant expected time: an
// open-addressing table of member positions. One flat table rather than a node-based set:
// with a million members the nodes alone made each insert a cache miss or two.
class KeyIndex {
public:
    using Members = JsonValue::object_t;

    // The position of the member whose key equals that of the member at position at, which is
    // added to the index when no earlier member has that key.
    std::size_t findOrAdd(const Members& members, std::size_t at);

private:
    struct Slot {
        std::size_t hash = 0;
        std::size_t at = kEmpty;
    };
    static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

    // Doubles the table, keeping it at most half full so probe runs stay short.
    void grow();
    // The free slot, or the slot of an equal key, for a key with this hash.
    Slot& probe(const Members& members, std::size_t hash, std::size_t at);

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace karvel::common::serializer::object
