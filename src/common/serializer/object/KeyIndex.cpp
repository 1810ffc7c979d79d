/*
 * Finds repeated keys in an ordered member list with an open-addressing table of slots, each
 * holding a key's hash and its position. findOrAdd returns the position stored for an equal key,
 * or stores and returns the given one. Probing is linear, and the table is kept at most half full,
 * so each probe reaches an empty slot.
 */
#include "common/serializer/object/KeyIndex.h"

#include <functional>
#include <string>
#include <utility>

namespace karvel::common::serializer::object {

namespace {

constexpr std::size_t kFirstSize = 8;

// The key at a position: ordered_map's own operator[] takes a key, not a position.
const std::string& keyAt(const KeyIndex::Members& members, std::size_t at) {
    return members.begin()[static_cast<std::ptrdiff_t>(at)].first;
}

}  // namespace

std::size_t KeyIndex::findOrAdd(const Members& members, std::size_t at) {
    // With 8 slots, a fourth key gives 8 and fits, while a fifth gives 10 and doubles the table to
    // 16; the first call grows from no slots to 8.
    if ((used_ + 1) * 2 > slots_.size()) {
        grow();
    }
    const std::size_t hash = std::hash<std::string>()(keyAt(members, at));
    Slot& slot = probe(members, hash, at);
    if (slot.at == kEmpty) {
        slot = Slot{hash, at};
        ++used_;
    }
    return slot.at;
}

void KeyIndex::grow() {
    // Sizes start at 8 and double, so they stay powers of two and the mask works as a modulo.
    std::vector<Slot> old(slots_.empty() ? kFirstSize : slots_.size() * 2);
    std::swap(old, slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.at == kEmpty) {
            continue;
        }
        // Stored hashes are reused, and no keys are compared, because the moved slots already hold
        // distinct keys.
        std::size_t place = slot.hash & mask;
        while (slots_[place].at != kEmpty) {
            place = (place + 1) & mask;
        }
        slots_[place] = slot;
    }
}

KeyIndex::Slot& KeyIndex::probe(const Members& members, std::size_t hash, std::size_t at) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t place = hash & mask;; place = (place + 1) & mask) {
        Slot& slot = slots_[place];
        if (slot.at == kEmpty ||
            (slot.hash == hash && keyAt(members, slot.at) == keyAt(members, at))) {
            return slot;
        }
    }
}

}  // namespace karvel::common::serializer::object
