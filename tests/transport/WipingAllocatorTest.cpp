/*
 * Checks that a vector using WipingAllocator over RecordingAllocator hands back every block with
 * all bytes zero. RecordingAllocator copies each block's contents as it is deallocated into a
 * record shared through a shared_ptr, and the test grows, moves and refills one vector before
 * reading that record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "browser/api/WipingAllocator.h"

namespace karvel::browser::api {
namespace {

// Gives out memory as std::allocator does and keeps a copy of what each block held when it came
// back.
template <class T>
struct RecordingAllocator {
    using value_type = T;
    using Returned = std::vector<std::vector<T>>;

    RecordingAllocator() = default;
    template <class U>
    explicit RecordingAllocator(const RecordingAllocator<U>& other) : returned(other.returned) {}

    T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
    void deallocate(T* block, std::size_t count) {
        // Copies the bytes before freeing them, so the test can see what the block held when it
        // was given back.
        returned->emplace_back(block, block + count);
        std::allocator<T>{}.deallocate(block, count);
    }
    // Compares the shared record pointers, so copies of one allocator compare equal.
    friend bool operator==(const RecordingAllocator&, const RecordingAllocator&) = default;

    std::shared_ptr<Returned> returned = std::make_shared<Returned>();
};

TEST(WipingAllocatorTest, EveryBlockIsZeroWhenGivenBack) {
    using Secret = std::vector<unsigned char,
                               WipingAllocator<unsigned char, RecordingAllocator<unsigned char>>>;
    WipingAllocator<unsigned char, RecordingAllocator<unsigned char>> allocator;
    const auto returned = allocator.base.returned;
    {
        Secret secret(allocator);
        secret.assign(48, 0xA5);
        secret.shrink_to_fit();
        secret.resize(secret.capacity() + 1, 0x5A);  // moves to a larger block
        // Moving takes over the block without allocating, and 16 bytes then fit in it, so the two
        // blocks expected are the one outgrown at the resize and this one, freed when the scope
        // ends.
        Secret moved = std::move(secret);
        moved.assign(16, 0xC3);
    }
    ASSERT_EQ(returned->size(), 2U) << "the block outgrown and the last one";
    for (const auto& block : *returned) {
        EXPECT_TRUE(
            std::all_of(block.begin(), block.end(), [](unsigned char b) { return b == 0; }));
    }
}

}  // namespace
}  // namespace karvel::browser::api
