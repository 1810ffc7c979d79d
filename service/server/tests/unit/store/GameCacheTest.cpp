// The games kept in memory must never be older than the database: reads that overlap a change
// or a purge, and changes whose outcome is unknown, are the cases where they could be.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "GameCache.h"
#include "GameRules.h"
#include "Ids.h"

namespace karvel::service::server {
namespace {

// A store in a map, with hooks that run while a call is under way: a read after the row was
// read, a change before the row is read (waiting for its turn) and after it was written. Each
// hook and failure happens once.
class ScriptedStore : public GameStore {
public:
    bool insert(const GameRecord& game) override { return games.emplace(game.id, game).second; }
    std::optional<GameRecord> find(const std::string& id) override {
        const auto found = games.find(id);
        std::optional<GameRecord> read =
            found == games.end() ? std::nullopt : std::optional<GameRecord>(found->second);
        if (duringRead) {
            std::exchange(duringRead, nullptr)();
        }
        return read;
    }
    std::optional<std::string> findIdByCode(const std::string& code) override {
        for (const auto& [id, game] : games) {
            if (game.code == code) {
                return id;
            }
        }
        return std::nullopt;
    }
    void recordHeard(const std::string& id, Piece team, std::int64_t at) override {
        if (std::exchange(failHearing, false)) {
            throw storageUnavailable("the connection broke before the write was confirmed");
        }
        const auto found = games.find(id);
        if (found != games.end()) {
            heardOf(found->second, team) = std::max(heardOf(found->second, team), at);
        }
    }
    Outcome modify(const std::string& id, const std::function<Outcome(GameRecord&)>& change,
                   GameRecord& after) override {
        if (beforeChange) {
            std::exchange(beforeChange, nullptr)();
        }
        const auto found = games.find(id);
        if (found == games.end()) {
            return Rejection{404, "No game has this id"};
        }
        GameRecord game = found->second;
        if (Outcome refusal = change(game)) {
            return refusal;
        }
        found->second = game;
        if (std::exchange(failAfterWriting, false)) {
            throw storageUnavailable("the connection broke before the commit was confirmed");
        }
        if (afterWrite) {
            std::exchange(afterWrite, nullptr)();
        }
        after = game;
        return std::nullopt;
    }
    int purgeBatch(GamePhase state, std::int64_t, int limit) override {
        if (std::exchange(failPurge, false)) {
            throw storageUnavailable("the connection broke during the purge");
        }
        int purged = 0;
        for (auto it = games.begin(); it != games.end() && purged < limit;) {
            it = it->second.state == state ? (++purged, games.erase(it)) : std::next(it);
        }
        return purged;
    }
    bool purgeAlone(const std::function<void()>& purge) override {
        purge();
        return true;
    }
    void reclaimSpace() override {}
    GameCounts countByState() override { return {}; }

    std::map<std::string, GameRecord> games;
    std::function<void()> duringRead;
    std::function<void()> beforeChange;
    std::function<void()> afterWrite;
    bool failAfterWriting = false;
    bool failPurge = false;
    bool failHearing = false;
};

Outcome handOver(GameRecord& game) {
    ++game.version;
    game.currentPlayer = game.currentPlayer == 1 ? 2 : 1;
    return std::nullopt;
}

class GameCacheTest : public ::testing::Test {
protected:
    GameCacheTest() {
        auto inner = std::make_unique<ScriptedStore>();
        scripted_ = inner.get();
        store_ = std::make_unique<GameCache>(std::move(inner), 1024);
    }

    // A game in the database that this store has not seen yet.
    GameRecord storedUnseen() {
        GameRecord game = openGame(newGameId(), 1, newPlayerId());
        game.state = GamePhase::inPlay;
        scripted_->games[game.id] = game;
        return game;
    }

    ScriptedStore* scripted_;
    std::unique_ptr<GameCache> store_;
};

TEST_F(GameCacheTest, AReadOverlappedByAChangeNeverReplacesTheChange) {
    const GameRecord game = storedUnseen();
    GameRecord after;
    scripted_->duringRead = [&] { ASSERT_FALSE(store_->modify(game.id, handOver, after)); };
    EXPECT_EQ(store_->find(game.id)->version, game.version);  // what the read saw
    const auto held = store_->findInMemory(game.id);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->version, game.version + 1);
    EXPECT_EQ(held->currentPlayer, after.currentPlayer);
}

TEST_F(GameCacheTest, AReadOverlappedByAPurgeIsNotKept) {
    const GameRecord game = storedUnseen();
    scripted_->duringRead = [&] { EXPECT_EQ(store_->purgeBatch(GamePhase::inPlay, 0, 10), 1); };
    EXPECT_TRUE(store_->find(game.id));
    EXPECT_FALSE(store_->findInMemory(game.id));
    EXPECT_FALSE(store_->find(game.id));
}

TEST_F(GameCacheTest, APurgeThatDeletesForgetsTheGamesAndOneThatDeletesNothingDoesNot) {
    const GameRecord game = storedUnseen();
    ASSERT_TRUE(store_->find(game.id));
    EXPECT_EQ(store_->purgeBatch(GamePhase::ended, 0, 10), 0);
    EXPECT_TRUE(store_->findInMemory(game.id));
    EXPECT_EQ(store_->purgeBatch(GamePhase::inPlay, 0, 10), 1);
    EXPECT_FALSE(store_->findInMemory(game.id));
}

TEST_F(GameCacheTest, AChangeWithAnUnknownOutcomeIsForgottenAndReadAgain) {
    const GameRecord game = storedUnseen();
    ASSERT_TRUE(store_->find(game.id));
    scripted_->failAfterWriting = true;
    GameRecord after;
    EXPECT_THROW(store_->modify(game.id, handOver, after), StorageFailure);
    EXPECT_FALSE(store_->findInMemory(game.id));
    EXPECT_EQ(store_->find(game.id)->version, game.version + 1);
}

TEST_F(GameCacheTest, AReadOverlappedByAChangeWithAnUnknownOutcomeIsNotKept) {
    const GameRecord game = storedUnseen();
    scripted_->failAfterWriting = true;
    scripted_->duringRead = [&] {
        GameRecord after;
        EXPECT_THROW(store_->modify(game.id, handOver, after), StorageFailure);
    };
    EXPECT_EQ(store_->find(game.id)->version, game.version);
    EXPECT_FALSE(store_->findInMemory(game.id));
}

TEST_F(GameCacheTest, ARefusedChangeLeavesTheKeptGame) {
    GameRecord game = openGame(newGameId(), 2, newPlayerId());
    store_->insert(game);
    GameRecord after;
    const Outcome refusal = store_->modify(
        game.id,
        [](GameRecord&) -> Outcome {
            return Rejection{409, "no"};
        },
        after);
    ASSERT_TRUE(refusal);
    const auto held = store_->findInMemory(game.id);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->version, game.version);
    EXPECT_EQ(held->board, game.board);
}

// A hearing is no change of the game: the copy kept moves its time on and keeps its version; a
// hearing whose write failed sends the next poll to the database.
TEST_F(GameCacheTest, AHearingMovesTheKeptTimeOnAndAFailedOneIsReadAgain) {
    const GameRecord game = storedUnseen();
    ASSERT_TRUE(store_->find(game.id));
    store_->recordHeard(game.id, 2, 500);
    auto held = store_->findInMemory(game.id);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->heardTwo, 500);
    EXPECT_EQ(held->version, game.version);
    store_->recordHeard(game.id, 2, 400);  // a hearing that arrives late moves nothing back
    EXPECT_EQ(store_->findInMemory(game.id)->heardTwo, 500);

    scripted_->failHearing = true;
    EXPECT_THROW(store_->recordHeard(game.id, 1, 600), StorageFailure);
    EXPECT_FALSE(store_->findInMemory(game.id));
    EXPECT_EQ(store_->find(game.id)->heardTwo, 500);
}

// What moves the memory on while a change waits for its turn: each lets a read that begins
// after it fetch the row before the change commits.
struct Invalidation {
    const char* name;
    std::function<void(GameCache&, ScriptedStore&, const std::string& game,
                       const std::string& other)>
        run;
};

const Invalidation kInvalidations[] = {
    {"a purge that deletes another game",
     [](GameCache& cache, ScriptedStore& db, const std::string&, const std::string& other) {
         db.games[other].state = GamePhase::ended;
         EXPECT_EQ(cache.purgeBatch(GamePhase::ended, 0, 10), 1);
     }},
    {"a purge that fails",
     [](GameCache& cache, ScriptedStore& db, const std::string&, const std::string&) {
         db.failPurge = true;
         EXPECT_THROW(cache.purgeBatch(GamePhase::ended, 0, 10), StorageFailure);
     }},
    {"a change of another game with an unknown outcome",
     [](GameCache& cache, ScriptedStore& db, const std::string&, const std::string& other) {
         db.failAfterWriting = true;
         GameRecord after;
         EXPECT_THROW(cache.modify(other, handOver, after), StorageFailure);
     }},
    {"an earlier change of the same game with an unknown outcome",
     [](GameCache& cache, ScriptedStore& db, const std::string& game, const std::string&) {
         db.failAfterWriting = true;
         GameRecord after;
         EXPECT_THROW(cache.modify(game, handOver, after), StorageFailure);
     }},
};

// A change waits for its turn behind something that moves the memory on; a read that begins
// after that (a poll, or another change that goes first) fetches the row, and is held until the
// waiting change has committed and answered. Whatever the late read then leaves in memory must
// not undo the answered change.
TEST(GameCacheRace, AReadThatBeganWhileAChangeWaitedNeverUndoesTheAnsweredChange) {
    for (const Invalidation& invalidation : kInvalidations) {
        for (const bool lateReadIsAChange : {false, true}) {
            for (const std::size_t capacity : {std::size_t{1024}, std::size_t{16}}) {
                SCOPED_TRACE(std::string(invalidation.name) +
                             (lateReadIsAChange ? ", late change" : ", late poll") + ", capacity " +
                             std::to_string(capacity));
                auto inner = std::make_unique<ScriptedStore>();
                ScriptedStore& db = *inner;
                GameCache cache(std::move(inner), capacity);
                GameRecord game = openGame(newGameId(), 1, newPlayerId());
                game.state = GamePhase::inPlay;
                GameRecord other = openGame(newGameId(), 1, newPlayerId());
                other.state = GamePhase::inPlay;
                db.games[game.id] = game;
                db.games[other.id] = other;

                std::latch lateReadFetched{1};
                std::latch changeAnswered{1};
                const auto holdLateRead = [&] {
                    lateReadFetched.count_down();
                    changeAnswered.wait();
                };
                std::thread lateRead;
                db.beforeChange = [&] {
                    invalidation.run(cache, db, game.id, other.id);
                    if (lateReadIsAChange) {
                        db.afterWrite = holdLateRead;
                        lateRead = std::thread([&] {
                            GameRecord after;
                            EXPECT_FALSE(cache.modify(game.id, handOver, after));
                        });
                    } else {
                        db.duringRead = holdLateRead;
                        lateRead = std::thread([&] { EXPECT_TRUE(cache.find(game.id)); });
                    }
                    lateReadFetched.wait();
                };
                GameRecord answered;
                EXPECT_FALSE(cache.modify(game.id, handOver, answered));
                changeAnswered.count_down();
                lateRead.join();

                EXPECT_EQ(db.games[game.id].version, answered.version);
                if (const auto kept = cache.findInMemory(game.id)) {
                    EXPECT_EQ(kept->version, answered.version);
                }
                EXPECT_EQ(cache.find(game.id)->version, answered.version);
                if (capacity == 1024) {
                    EXPECT_TRUE(cache.findInMemory(game.id)) << "a later read may be kept again";
                }
            }
        }
    }
}

// Full, it stops taking new games rather than dropping kept ones, and keeps those current.
TEST(GameCacheBound, FullMemoryReadsNewGamesFromTheStore) {
    auto inner = std::make_unique<ScriptedStore>();
    ScriptedStore& scripted = *inner;
    GameCache store(std::move(inner), 16);
    std::vector<GameRecord> games;
    // The games in memory from their own insert on: each must stay, whatever comes after it.
    std::set<std::string> kept;
    for (int i = 0; i < 200; ++i) {
        games.push_back(openGame(newGameId(), 1, newPlayerId()));
        store.insert(games.back());
        if (store.findInMemory(games.back().id)) {
            kept.insert(games.back().id);
        }
        for (const std::string& id : kept) {
            ASSERT_TRUE(store.findInMemory(id)) << "a kept game was dropped for game " << i;
        }
    }
    const auto heldNow = [&store, &games] {
        std::set<std::string> held;
        for (const GameRecord& game : games) {
            if (store.findInMemory(game.id)) {
                held.insert(game.id);
            }
        }
        return held;
    };
    EXPECT_EQ(heldNow(), kept);
    EXPECT_GT(kept.size(), 0U);
    EXPECT_LE(kept.size(), 16U);
    for (const GameRecord& game : games) {
        GameRecord after;
        ASSERT_FALSE(store.modify(game.id, handOver, after));
        EXPECT_EQ(store.find(game.id)->version, game.version + 1);
        if (const auto inMemory = store.findInMemory(game.id)) {
            EXPECT_EQ(inMemory->version, game.version + 1);
        }
    }
    // Changed and read again, the games left out are still not taken in.
    EXPECT_EQ(heldNow(), kept);
    EXPECT_EQ(scripted.games.size(), games.size());
}

}  // namespace
}  // namespace karvel::service::server
