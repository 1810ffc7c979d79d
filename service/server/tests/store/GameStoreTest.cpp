// Every case runs against both stores: an SQLite file and a PostgreSQL server of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "Board.h"
#include "Expiry.h"
#include "GameRules.h"
#include "GameService.h"
#include "GameStore.h"
#include "Ids.h"
#include "OpenGameStore.h"
#include "PostgresServer.h"
#include "TempDir.h"
#include "sqlite/Sqlite.h"

namespace karvel::service::server {
namespace {

using testing::PostgresServer;
using testing::TempDir;

// Chosen per test through `GetParam()` by the two instantiations at the end of the file.
enum class Backend { sqlite, postgres };

// One server for the whole test program; each test gets a database of its own on it.
PostgresServer& sharedServer() {
    // A function-local static: started on its first call and kept until the program ends. Only the
    // PostgreSQL `SetUp` calls it, so a run of only the SQLite cases never starts it.
    static PostgresServer server;
    return server;
}

class GameStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    // Points `location_` at a new SQLite file in the test's temporary directory, or at a new
    // database on the shared server.
    void SetUp() override {
        if (GetParam() == Backend::sqlite) {
            location_ = (dir_.path() / "games.db").string();
        } else {
            // Counts up for the whole program, giving store_test_1, store_test_2 and so on, so
            // tests on the shared server never meet a database used before.
            static int databases = 0;
            const std::string name = "store_test_" + std::to_string(++databases);
            sharedServer().createDatabase(name);
            location_ = sharedServer().uri(name);
        }
    }

    // Each call opens a new store on the same location. The clock it is given reads `now_`, so a
    // test moves the store's time by assigning `now_`.
    std::unique_ptr<GameStore> open(std::size_t connections = 2) {
        return openGameStore(location_, connections, [this] { return now_.load(); });
    }

    TempDir dir_;
    std::string location_;
    // Atomic because threads of one test call `modify` at the same time, and the store may read
    // the clock from any of them. Times are in seconds, as the `kHour = 3600` steps below show.
    std::atomic<std::int64_t> now_{1'800'000'000};
};

// An outcome that tests false means the seat was taken, which leaves the game in play (checked
// against `GamePhase::inPlay` below).
GameRecord gameInPlay() {
    GameRecord game = openGame(newGameId(), 1, newPlayerId());
    Piece team = 0;
    EXPECT_FALSE(seatSecondPlayer(game, newPlayerId(), team));
    return game;
}

TEST_P(GameStoreTest, AGameComesBackAsStoredAcrossReopening) {
    GameRecord game = gameInPlay();
    // Every field is given a value other than its default, so a column that is dropped or mixed up
    // on the way to storage and back shows as a mismatch.
    game.chainFrom = Position{3, 2};
    game.version = 7;
    game.history = {engine::Step::jumpOf(2, Move{{1, 4}, {1, 2}}), engine::Step::passOf(2),
                    engine::Step::jumpOf(1, Move{{0, 3}, {2, 5}})};
    game.leftTeam = 1;
    game.code = newJoinCode();
    game.heardOne = 1'800'000'100;
    game.heardTwo = 1'800'000'200;
    game.abandonedTeam = 2;
    GameRecord unrecorded = gameInPlay();
    // The second game keeps the empty defaults: no history and no code. The last checks show they
    // come back as nullopt, "" and 0.
    unrecorded.history.reset();
    open()->insert(game);
    open()->insert(unrecorded);
    // The two inserting stores are gone by now, so what this store finds must come from storage.
    const auto store = open(1);
    const std::optional<GameRecord> found = store->find(game.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, game.id);
    EXPECT_EQ(found->playerOne, game.playerOne);
    EXPECT_EQ(found->playerTwo, game.playerTwo);
    EXPECT_EQ(found->aiTeam, 0);
    EXPECT_EQ(found->board, game.board);
    EXPECT_EQ(found->state, GamePhase::inPlay);
    EXPECT_EQ(found->currentPlayer, game.currentPlayer);
    EXPECT_EQ(found->chainFrom, game.chainFrom);
    EXPECT_EQ(found->version, 7);
    EXPECT_EQ(found->history, game.history);
    EXPECT_EQ(found->leftTeam, 1);
    EXPECT_EQ(found->code, game.code);
    EXPECT_EQ(found->heardOne, game.heardOne);
    EXPECT_EQ(found->heardTwo, game.heardTwo);
    EXPECT_EQ(found->abandonedTeam, 2);
    EXPECT_EQ(store->find(unrecorded.id)->code, "");
    EXPECT_EQ(store->find(unrecorded.id)->history, std::nullopt);
    EXPECT_EQ(store->find(unrecorded.id)->leftTeam, 0);
    // An id never inserted gives an empty optional rather than an error.
    EXPECT_FALSE(store->find(newGameId()));
}

TEST_P(GameStoreTest, ModifyWritesOnlyWhatTheChangeAccepts) {
    const auto store = open();
    const GameRecord game = openGame(newGameId(), 2, newPlayerId());
    store->insert(game);
    GameRecord after;
    // The change edits the board and then rejects. The rejection comes back as the outcome, and
    // the edit must not reach storage.
    const Outcome refused = store->modify(
        game.id,
        [](GameRecord& g) -> Outcome {
            g.board = "garbage";
            return Rejection{409, "no"};
        },
        after);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);
    EXPECT_EQ(store->find(game.id)->board, game.board);

    // An empty outcome means the change was accepted. `after` then holds the record as written.
    ASSERT_FALSE(store->modify(game.id, seatAi, after));
    EXPECT_EQ(after.aiTeam, 1);
    EXPECT_EQ(store->find(game.id)->state, GamePhase::inPlay);
    EXPECT_FALSE(store->find(game.id)->chainFrom);

    // An unknown id gives a 404 rejection rather than an exception.
    const Outcome missing = store->modify(
        newGameId(), [](GameRecord&) { return Outcome(); }, after);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_P(GameStoreTest, AGameIsFoundByItsCodeAndACodeTakenIsRefused) {
    const auto store = open();
    GameRecord first = gameInPlay();
    first.code = newJoinCode();
    ASSERT_TRUE(store->insert(first));
    GameRecord second = openGame(newGameId(), 1, newPlayerId());
    second.code = first.code;
    // A code that is taken makes the insert return false, and nothing of the second game is
    // stored.
    EXPECT_FALSE(store->insert(second));
    EXPECT_FALSE(store->find(second.id));
    second.code = newJoinCode();
    EXPECT_TRUE(store->insert(second));
    // Games without a code do not collide.
    EXPECT_TRUE(store->insert(gameInPlay()));
    EXPECT_TRUE(store->insert(gameInPlay()));

    EXPECT_EQ(store->findIdByCode(first.code), first.id);
    EXPECT_EQ(store->findIdByCode(second.code), second.id);
    EXPECT_EQ(store->findIdByCode("22222222"), std::nullopt);
}

TEST_P(GameStoreTest, AHearingNeverMovesBackAndIsNoChangeOfTheGameNorOfItsLife) {
    const auto store = open();
    // Another process, which sees the same times: PostgreSQL serves several.
    const auto second = GetParam() == Backend::postgres ? open() : nullptr;
    GameStore* other = second ? second.get() : store.get();
    const GameRecord game = openGame(newGameId(), 1, newPlayerId());
    ASSERT_TRUE(store->insert(game));
    const std::int64_t made = now_;
    // 59 minutes after the game was made, still inside the hour that an unjoined game lives.
    now_ = made + 59 * 60;
    store->recordHeard(game.id, 1, now_ - 10);
    store->recordHeard(game.id, 2, now_);
    other->recordHeard(game.id, 1, now_ - 20);  // late, and older: moves nothing back
    for (GameStore* reader : {store.get(), other}) {
        const std::optional<GameRecord> found = reader->find(game.id);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->heardOne, now_ - 10);
        EXPECT_EQ(found->heardTwo, now_);
        // Hearing from a player bumps no version, so it is no change of the game.
        EXPECT_EQ(found->version, game.version);
    }
    EXPECT_NO_THROW(store->recordHeard(newGameId(), 1, now_));  // a game gone meanwhile
    // The game still expires an hour after it was made.
    now_ = made + 61 * 60;
    // At 61 minutes the purge takes the game anyway, so recording a hearing did not reset its age.
    purgeExpired(*store, ExpiryRules{}, now_, [](auto) { return true; });
    EXPECT_FALSE(store->find(game.id));
}

// Two stores on one database stand for two processes: only the database can keep their
// changes of one game apart.
TEST_P(GameStoreTest, IdenticalChangesFromTwoProcessesApplyOnce) {
    if (GetParam() == Backend::sqlite) {
        GTEST_SKIP() << "an SQLite file serves one process at a time";
    }
    // Four connections each, so the threads of one store can really run side by side.
    const auto first = open(4);
    const auto second = open(4);
    const GameRecord game = gameInPlay();
    first->insert(game);
    std::atomic<int> applied{0};
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            GameStore& store = i % 2 == 0 ? *first : *second;
            GameRecord after;
            const Outcome refusal = store.modify(
                game.id,
                [&](GameRecord& g) -> Outcome {
                    // Every change tests against the version it was given. Only a change that saw
                    // the original version should go on; any that sees the result of an earlier
                    // one rejects.
                    if (g.version != game.version) {
                        return Rejection{409, "already changed"};
                    }
                    // Read, then written back a little later, as a real change would.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    ++g.version;
                    return std::nullopt;
                },
                after);
            if (!refusal) {
                ++applied;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Exactly one of the eight changes went through, and the version moved by exactly one.
    EXPECT_EQ(applied.load(), 1);
    EXPECT_EQ(first->find(game.id)->version, game.version + 1);
}

TEST_P(GameStoreTest, APurgeBatchTakesOnlyOldGamesOfItsStateAndNoMoreThanItsLimit) {
    const auto store = open();
    // Five waiting games and one in play are made at the start time; `recent` is made 100 seconds
    // later.
    for (int i = 0; i < 5; ++i) {
        store->insert(openGame(newGameId(), 1, newPlayerId()));
    }
    const GameRecord playing = gameInPlay();
    store->insert(playing);
    now_ += 100;
    const GameRecord recent = openGame(newGameId(), 1, newPlayerId());
    store->insert(recent);

    // Counts in the order waiting, in play, ended: the six waiting games are the five plus
    // `recent`.
    EXPECT_EQ(store->countByState(), (GameCounts{6, 1, 0}));
    // The cutoff `now_ - 50` falls between the first games (made at `now_ - 100`) and `recent`
    // (made at `now_`), so five games qualify. A limit of 3 takes 3, then the remaining 2, then
    // none.
    EXPECT_EQ(store->purgeBatch(GamePhase::waiting, now_ - 50, 3), 3);
    EXPECT_EQ(store->purgeBatch(GamePhase::waiting, now_ - 50, 3), 2);
    EXPECT_EQ(store->purgeBatch(GamePhase::waiting, now_ - 50, 3), 0);
    // No game has ended, so a batch for that state takes nothing, even with a cutoff after every
    // game.
    EXPECT_EQ(store->purgeBatch(GamePhase::ended, now_ + 50, 3), 0);
    EXPECT_TRUE(store->find(recent.id));
    EXPECT_TRUE(store->find(playing.id));
    EXPECT_EQ(store->countByState(), (GameCounts{1, 1, 0}));
}

TEST_P(GameStoreTest, GamesExpireByStateAndReadingNeverExtendsTheirLife) {
    constexpr std::int64_t kMinute = 60;
    constexpr std::int64_t kHour = 3600;
    constexpr std::int64_t kDay = 86400;
    // Marks a case without a change or without a poll; every real offset is positive.
    constexpr std::int64_t kNever = -1;
    struct Case {
        const char* name;
        GamePhase state;
        std::int64_t changedAt;  // a later change after the start, or kNever
        std::int64_t readAt;     // a poll after the start, or kNever
        std::int64_t purgeAt;
        bool kept;
    };
    const Case cases[] = {
        {"unjoined within the hour", GamePhase::waiting, kNever, kNever, 59 * kMinute, true},
        {"unjoined past the hour", GamePhase::waiting, kNever, kNever, 61 * kMinute, false},
        {"unjoined, polled", GamePhase::waiting, kNever, 50 * kMinute, 61 * kMinute, false},
        {"in play within the age", GamePhase::inPlay, kNever, kNever, 6 * kDay, true},
        {"in play past the age", GamePhase::inPlay, kNever, kNever, 8 * kDay, false},
        {"in play, polled", GamePhase::inPlay, kNever, 6 * kDay, 8 * kDay, false},
        {"in play, moved", GamePhase::inPlay, 5 * kDay, kNever, 8 * kDay, true},
        {"ended within the day", GamePhase::ended, kNever, kNever, 23 * kHour, true},
        {"ended past the day", GamePhase::ended, kNever, kNever, 25 * kHour, false},
        {"ended, polled", GamePhase::ended, kNever, 20 * kHour, 25 * kHour, false},
    };
    const ExpiryRules rules;  // the defaults: an hour, a week, a day
    const auto store = open();
    const auto noPause = [](std::chrono::milliseconds) { return true; };
    for (const Case& c : cases) {
        const std::int64_t start = now_;
        // Only a waiting game is left unjoined; the others start in play and then have their state
        // set, so an ended game is one whose state was simply set.
        GameRecord game =
            c.state == GamePhase::waiting ? openGame(newGameId(), 1, newPlayerId()) : gameInPlay();
        game.state = c.state;
        store->insert(game);
        GameRecord after;
        if (c.changedAt != kNever) {
            // The store's clock is moved first, so the change is recorded at that time.
            now_ = start + c.changedAt;
            // Only a change counts as activity: "in play, moved" changes at day 5 and is purged at
            // day 8, 3 days after the change and so within the week, and is kept. The polled cases
            // read instead and are still purged.
            ASSERT_FALSE(store->modify(
                game.id,
                [](GameRecord& g) {
                    ++g.version;
                    return Outcome();
                },
                after));
        }
        if (c.readAt != kNever) {
            now_ = start + c.readAt;
            EXPECT_TRUE(store->find(game.id)) << c.name;
        }
        now_ = start + c.purgeAt;
        // The pause callback always answers true, so the purge never stops early.
        purgeExpired(*store, rules, now_, noPause);
        EXPECT_EQ(store->find(game.id).has_value(), c.kept) << c.name;
        now_ = start + 30 * kDay;  // the next case starts after every game so far expired
        purgeExpired(*store, rules, now_, noPause);
    }
}

TEST_P(GameStoreTest, APurgeStopsBetweenBatchesWhenAsked) {
    const auto store = open();
    // 1001 unjoined games: one full batch of 1000, as the counts below show, and one left over.
    for (int i = 0; i < 1001; ++i) {
        store->insert(openGame(newGameId(), 1, newPlayerId()));
    }
    // Two hours later, every one of them is past its hour.
    now_ += std::int64_t{2} * 3600;
    const PurgeCounts stopped =
        purgeExpired(*store, ExpiryRules{}, now_, [](std::chrono::milliseconds) { return false; });
    EXPECT_EQ(stopped[0], 1000);
    EXPECT_EQ(store->countByState()[0], 1);
    int pauses = 0;
    const PurgeCounts rest = purgeExpired(*store, ExpiryRules{}, now_, [&](auto) {
        ++pauses;
        return true;
    });
    EXPECT_EQ(rest[0], 1);
    // The last game fits in a single batch, and the callback is only asked between batches, so it
    // is never called.
    EXPECT_EQ(pauses, 0);
}

TEST_P(GameStoreTest, OnlyOnePurgeRunsAtATime) {
    if (GetParam() == Backend::sqlite) {
        GTEST_SKIP() << "an SQLite file serves one process at a time";
    }
    const auto first = open();
    const auto second = open();
    bool secondRan = true;
    // The second store's `purgeAlone` runs inside the first one's, so it must return false without
    // running its function while the first still holds the purge.
    const bool firstRan = first->purgeAlone([&] { secondRan = second->purgeAlone([] {}); });
    EXPECT_TRUE(firstRan);
    EXPECT_FALSE(secondRan);
    // Once the first has returned, the second runs.
    EXPECT_TRUE(second->purgeAlone([] {}));  // free again once the first is done
}

// Only a store that no other process changes may answer from memory, and what it answers is
// the game as last changed.
TEST_P(GameStoreTest, MemoryHoldsTheCurrentGameOnlyWhereNoOtherProcessWrites) {
    const auto store = open();
    const GameRecord game = gameInPlay();
    store->insert(game);
    GameRecord after;
    // Changes the version and whose turn it is, so a copy held from before the change would show
    // as stale.
    const auto handOver = [](GameRecord& g) -> Outcome {
        ++g.version;
        g.currentPlayer = g.currentPlayer == 1 ? 2 : 1;
        return std::nullopt;
    };
    ASSERT_FALSE(store->modify(game.id, handOver, after));
    const std::shared_ptr<const GameRecord> held = store->findInMemory(game.id);
    if (GetParam() == Backend::postgres) {
        // On PostgreSQL other processes may write, so nothing is served from memory.
        EXPECT_FALSE(held);
        return;
    }
    ASSERT_TRUE(held);
    EXPECT_EQ(held->version, after.version);
    EXPECT_EQ(held->currentPlayer, after.currentPlayer);
    EXPECT_FALSE(store->findInMemory(newGameId()));
}

// The first jump open to `team`, and a pass if that piece could jump on.
void playFirstJump(GameRecord& game, Piece team) {
    // Takes the first piece that can move and its first move; an empty outcome from `applyJump`
    // means the jump was accepted.
    const Board board = Board::fromString(game.board);
    const Position from = board.getPositionsWithMoves(team).front();
    ASSERT_FALSE(applyJump(game, team, Move{from, board.getMoves(from).front()}));
    // A set `chainFrom` means the jumping piece could go on, and the pass ends the turn so the
    // other team is to move.
    if (game.chainFrom) {
        ASSERT_FALSE(passTurn(game, team));
    }
}

// A history that does not tell the game's course, as an instance of another version may leave
// it, bars only the analysis: 409 with a message, and the game plays on.
TEST_P(GameStoreTest, AGameWhoseStepsDoNotMatchItsVersionRefusesAnalysisAndPlaysOn) {
    struct Case {
        const char* what;
        std::function<void(GameRecord&)> spoil;
    };
    const Case cases[] = {
        {"a step missing", [](GameRecord& g) { g.history->pop_back(); }},
        {"a step too many", [](GameRecord& g) { g.history->push_back(g.history->back()); }},
        {"no steps recorded", [](GameRecord& g) { g.history.reset(); }},
        {"a step the rules refuse",
         [](GameRecord& g) {
             g.history->front() = engine::Step::jumpOf(1, Move{{0, 0}, {0, 0}});
         }},
    };
    const auto store = open();
    GameService service(*store);
    for (const Case& c : cases) {
        const std::string human = newPlayerId();
        // The human plays team 2 and the AI team 1, so after one jump each it is the human's turn
        // again.
        GameRecord game = openGame(newGameId(), 2, human);
        ASSERT_FALSE(seatAi(game));
        playFirstJump(game, 2);
        playFirstJump(game, 1);
        // Only the stored history is spoiled; the board, version and current player still match
        // the game as played.
        c.spoil(game);
        // Inserted straight into the store, so the spoiled history reaches the service only from
        // storage.
        store->insert(game);

        const Reply analysis = service.analysis(game.id);
        EXPECT_EQ(analysis.status, 409) << c.what;
        EXPECT_FALSE(analysis.body.value("message", "").empty()) << c.what;
        const Board board = Board::fromString(game.board);
        const Position from = board.getPositionsWithMoves(2).front();
        // The human's next jump is taken from the real board, so it is valid whatever the history
        // says.
        const Reply moved = service.move(game.id, human, Move{from, board.getMoves(from).front()});
        EXPECT_EQ(moved.status, 200) << c.what << ": " << moved.body.dump();
        // The move was written: the version moved by one from the spoiled record.
        EXPECT_EQ(store->find(game.id)->version, game.version + 1) << c.what;
    }
}

// The same cases run once for each backend, under the prefixes SQLite and PostgreSQL.
INSTANTIATE_TEST_SUITE_P(SQLite, GameStoreTest, ::testing::Values(Backend::sqlite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, GameStoreTest, ::testing::Values(Backend::postgres));

// What only one of the stores has.

class SqliteStoreTest : public ::testing::Test {
protected:
    std::string file() const { return (dir_.path() / "games.db").string(); }
    TempDir dir_;
};

TEST_F(SqliteStoreTest, ASecondStoreOnTheFileIsRefusedUntilTheFirstCloses) {
    auto first = openGameStore(file(), 1);
    try {
        // The store's return value is not kept; only whether this call throws matters.
        openGameStore(file(), 1);
        ADD_FAILURE() << "a second store opened a file that is in use";
    } catch (const SqliteError& refusal) {
        // The refusal must name the reason in its message, not just fail.
        EXPECT_NE(std::string(refusal.what()).find("is in use by another process"),
                  std::string::npos)
            << refusal.what();
    }
    const GameRecord game = gameInPlay();
    first->insert(game);
    // Closing the first store frees the file; a new store then opens it and finds the game the
    // first one wrote.
    first.reset();
    EXPECT_TRUE(openGameStore(file(), 1)->find(game.id));
}

TEST_F(SqliteStoreTest, TheFileIsKeptInWriteAheadLogModeWithItsSchemaVersion) {
    { const auto store = openGameStore(file(), 1); }
    // Opened after the store has closed, to read the file's settings as the store left them.
    SqliteConnection db(file());
    EXPECT_EQ(db.queryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db.queryText("PRAGMA user_version"), "3");
    // A schema version newer than the store knows makes opening the file throw.
    db.exec("PRAGMA user_version = 99");
    EXPECT_THROW(openGameStore(file(), 1), SqliteError);
}

// The schema before join codes and presence, as its last version left it.
constexpr const char* kSecondSchemaGamesTable =
    "CREATE TABLE games (id TEXT PRIMARY KEY NOT NULL, player_one TEXT NOT NULL, player_two "
    "TEXT NOT NULL, ai_team INTEGER NOT NULL, board TEXT NOT NULL, state INTEGER NOT NULL, "
    "current_player INTEGER NOT NULL, chain_x INTEGER, chain_y INTEGER, version INTEGER NOT "
    "NULL, touched_at INTEGER NOT NULL, history TEXT, left_team INTEGER NOT NULL DEFAULT 0)";
// One row as a version 2 file or database held it. Its touched_at value is what the migration must
// carry into both heard times.
constexpr const char* kSecondSchemaGame =
    "INSERT INTO games VALUES ('old', 'a', 'b', 0, '00000000111111112222222200000000', 1, 2, "
    "NULL, NULL, 3, 1700000000, '2:1,2>1,0', 0)";

// A game of the previous schema keeps what it had, counts as heard from at its last change and
// has no code; new games get theirs.
void expectMigratedGame(GameStore& store) {
    // Shared by the SQLite and PostgreSQL migration tests, which both start from
    // `kSecondSchemaGamesTable` and `kSecondSchemaGame`.
    const std::optional<GameRecord> old = store.find("old");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->version, 3);
    // The stored history must come back as a single step.
    EXPECT_EQ(old->history->size(), 1U);
    EXPECT_EQ(old->code, "");
    EXPECT_EQ(old->heardOne, 1'700'000'000);
    EXPECT_EQ(old->heardTwo, 1'700'000'000);
    EXPECT_EQ(old->abandonedTeam, 0);
    // After the migration, codes work for new games: the insert succeeds and the code finds the
    // game.
    GameRecord fresh = gameInPlay();
    fresh.code = newJoinCode();
    ASSERT_TRUE(store.insert(fresh));
    EXPECT_EQ(store.findIdByCode(fresh.code), fresh.id);
}

TEST_F(SqliteStoreTest, AFileOfThePreviousSchemaIsMigrated) {
    {
        // Builds a version 2 file by hand, with no store open on it.
        SqliteConnection db(file());
        db.exec(kSecondSchemaGamesTable);
        db.exec(kSecondSchemaGame);
        db.exec("PRAGMA user_version = 2");
    }
    const auto store = openGameStore(file(), 1);
    expectMigratedGame(*store);
    // Opening the store also raised the recorded version to 3.
    EXPECT_EQ(SqliteConnection(file()).queryText("PRAGMA user_version"), "3");
}

TEST_F(SqliteStoreTest, ALargePurgeLeavesASmallLog) {
    // The store's clock stays at 1000; the purge below is given its own time.
    const auto store = openGameStore(file(), 2, [] { return std::int64_t{1000}; });
    {
        SqliteConnection db(file());
        // Inserts 50000 rows directly in one statement, with state 0 and touched_at 0, filling
        // every column of the current table.
        db.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
            "INSERT INTO games SELECT printf('stale-%d', i), '', '', 0, "
            "'00000000111111112222222200000000', 0, 2, NULL, NULL, 0, 0, '', 0, NULL, 0, 0, 0 "
            "FROM n");
    }
    const PurgeCounts counts =
        purgeExpired(*store, ExpiryRules{}, 1'000'000, [](auto) { return true; });
    EXPECT_EQ(counts[0], 50000);
    // After reclaiming, the write-ahead log must stay under 64 KiB despite the large delete.
    store->reclaimSpace();
    EXPECT_LT(std::filesystem::file_size(file() + "-wal"), 64 * 1024U);
}

class PostgresStoreTest : public ::testing::Test {};

TEST_F(PostgresStoreTest, AnUnreachableServerGives503AndTheStoreReconnectsByItself) {
    PostgresServer server;
    const auto store = openGameStore(server.uri(), 2);
    const GameRecord game = gameInPlay();
    store->insert(game);
    server.stop();
    // Two attempts show that the failure repeats as a 503, not as a different error once the first
    // one is gone.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            store->find(game.id);
            ADD_FAILURE() << "a read succeeded with the server stopped";
        } catch (const StorageFailure& failure) {
            EXPECT_EQ(failure.status(), 503);
            EXPECT_FALSE(failure.message().empty());
        }
    }
    server.start();
    // The same store, without being reopened, reads and changes the game again once the server is
    // back.
    EXPECT_TRUE(store->find(game.id));
    GameRecord after;
    EXPECT_FALSE(store->modify(
        game.id, [](GameRecord&) { return Outcome(); }, after));
}

TEST_F(PostgresStoreTest, TheSchemaVersionIsRecordedAndANewerOneRefused) {
    PostgresServer server;
    { const auto store = openGameStore(server.uri(), 2); }
    { const auto again = openGameStore(server.uri(), 2); }  // migrating twice is harmless
    // The SQL given after -c sits in single quotes, so the shell passes it whole.
    const std::string psql = std::string(KARVEL_PG_BINDIR) + "/psql -q -h 127.0.0.1 -p " +
                             std::to_string(server.port()) + " -U karvel postgres -c ";
    ASSERT_EQ(std::system((psql + "'UPDATE karvel_schema SET version = 99' >/dev/null").c_str()),
              0);
    // The store refuses a schema version newer than its own with `std::runtime_error`.
    EXPECT_THROW(openGameStore(server.uri(), 2), std::runtime_error);
}

TEST_F(PostgresStoreTest, ADatabaseOfThePreviousSchemaIsMigrated) {
    PostgresServer server;
    // `ON_ERROR_STOP=1` makes psql exit non-zero on a failing statement, so the ASSERT below
    // catches a bad setup. The quoted 'EOF' stops the shell from expanding anything in the SQL.
    const std::string psql = std::string(KARVEL_PG_BINDIR) + "/psql -q -v ON_ERROR_STOP=1 -h " +
                             "127.0.0.1 -p " + std::to_string(server.port()) +
                             " -U karvel postgres >/dev/null <<'EOF'\n";
    // The table and row are the same ones the SQLite migration test uses, so `expectMigratedGame`
    // checks both backends alike.
    const std::string secondSchema = std::string(
                                         "CREATE TABLE karvel_schema (version integer NOT NULL);\n"
                                         "INSERT INTO karvel_schema VALUES (2);\n") +
                                     kSecondSchemaGamesTable + ";\n" + kSecondSchemaGame +
                                     ";\nEOF\n";
    ASSERT_EQ(std::system((psql + secondSchema).c_str()), 0);
    const auto store = openGameStore(server.uri(), 2);
    expectMigratedGame(*store);
}

TEST_F(PostgresStoreTest, AGameFromTheFirstSchemaComesBackWithoutAHistory) {
    PostgresServer server;
    const std::string psql = std::string(KARVEL_PG_BINDIR) + "/psql -q -v ON_ERROR_STOP=1 -h " +
                             "127.0.0.1 -p " + std::to_string(server.port()) +
                             " -U karvel postgres >/dev/null <<'EOF'\n";
    // The first schema has no history or left_team columns at all.
    const std::string firstSchema =
        "CREATE TABLE karvel_schema (version integer NOT NULL);\n"
        "INSERT INTO karvel_schema VALUES (1);\n"
        "CREATE TABLE games (id text PRIMARY KEY, player_one text NOT NULL, player_two text NOT "
        "NULL, ai_team smallint NOT NULL, board text NOT NULL, state smallint NOT NULL, "
        "current_player smallint NOT NULL, chain_x integer, chain_y integer, version bigint NOT "
        "NULL, touched_at bigint NOT NULL);\n"
        "INSERT INTO games VALUES ('old', 'a', 'b', 0, '00000000111111112222222200000000', 2, 2, "
        "NULL, NULL, 3, 0);\nEOF\n";
    ASSERT_EQ(std::system((psql + firstSchema).c_str()), 0);
    const auto store = openGameStore(server.uri(), 2);
    const std::optional<GameRecord> old = store->find("old");
    ASSERT_TRUE(old);
    // A game from before histories comes back with no history rather than an empty one, and with
    // `leftTeam` 0.
    EXPECT_EQ(old->history, std::nullopt);
    EXPECT_EQ(old->leftTeam, 0);
    EXPECT_EQ(old->version, 3);
}

}  // namespace
}  // namespace karvel::service::server
