#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "GameRecord.h"

namespace karvel::service::server {

// The text of a poll's reply, made once for each version of a game held in memory and reused
// by the polls that follow until the game changes. A kept text is tied to the very record it was
// made from, which it holds, so a changed game never finds an old text.
class PollTexts {
public:
    using Render = std::function<std::string(const GameRecord&)>;

    PollTexts(Render render, std::size_t capacity);

    std::string textFor(const std::shared_ptr<const GameRecord>& game);

private:
    struct Made {
        std::shared_ptr<const GameRecord> from;
        std::string text;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Made> texts;
    };

    Render render_;
    std::size_t shardCapacity_;
    std::array<Shard, 16> shards_;
};

}  // namespace karvel::service::server
