/*
 * PollTexts keeps the text a render function makes for a game record, keyed on the record object
 * it is handed: asking again with the same shared record reuses the text, any other record object
 * is rendered anew even with equal id and version, and a small capacity is met by emptying full
 * shards rather than serving another game's text.
 */
#include <gtest/gtest.h>

#include "PollTexts.h"
#include "common/text/Concat.h"

namespace karvel::service::server {
namespace {

// Each call makes a new shared record, so two calls with equal arguments give distinct objects.
std::shared_ptr<const GameRecord> version(const std::string& id, std::int64_t number) {
    GameRecord game;
    game.id = id;
    game.version = number;
    return std::make_shared<const GameRecord>(game);
}

TEST(PollTextsTest, ATextIsMadeOncePerRecordAndAgainForAnyOther) {
    int made = 0;
    PollTexts texts(
        [&made](const GameRecord& game) {
            ++made;
            return game.id + "@" + std::to_string(game.version);
        },
        1024);
    const auto first = version("a", 1);
    EXPECT_EQ(texts.textFor(first), "a@1");
    EXPECT_EQ(texts.textFor(first), "a@1");
    EXPECT_EQ(made, 1);
    // A new record of the game, even with the same version (read again after a purge), is
    // rendered afresh.
    EXPECT_EQ(texts.textFor(version("a", 2)), "a@2");
    EXPECT_EQ(texts.textFor(version("a", 2)), "a@2");
    EXPECT_EQ(texts.textFor(version("b", 1)), "b@1");
    // One render for first, one for each of the two fresh a@2 records, one for b: 4 in all.
    EXPECT_EQ(made, 4);
}

TEST(PollTextsTest, FullShardsAreEmptiedNotServedWrong) {
    // Capacity 16 for 500 games forces shards to fill and be emptied.
    PollTexts texts([](const GameRecord& game) { return game.id; }, 16);
    std::vector<std::shared_ptr<const GameRecord>> games;
    for (int i = 0; i < 500; ++i) {
        games.push_back(version(common::text::concat("game-", std::to_string(i)), 0));
        EXPECT_EQ(texts.textFor(games.back()), games.back()->id);
    }
    for (const auto& game : games) {
        EXPECT_EQ(texts.textFor(game), game->id);
    }
}

}  // namespace
}  // namespace karvel::service::server
