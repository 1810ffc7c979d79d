// The rules of games between two people as the service applies them, on an SQLite store with a
// clock the test moves: join codes, cancelling a wait, presence, absence in polls, claims.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>

#include "Expiry.h"
#include "GameService.h"
#include "Ids.h"
#include "OpenGameStore.h"
#include "TempDir.h"

namespace karvel::service::server {
namespace {

// The clock starts here for every test and only tests move it; the hearing test counts seconds
// from kStart, so it relies on its game being made before any advance of now_.
constexpr std::int64_t kStart = 1'800'000'000;
// Abandon time given to the service through PresenceRules; the claim cases derive their silences
// from it, and with 60 the polls are expected to report an absent seat from 15 s on.
constexpr std::int64_t kAbandonAfter = 60;

// The store under test, counting the hearings it is asked to write.
class CountingStore : public GameStore {
public:
    explicit CountingStore(std::unique_ptr<GameStore> inner) : inner_(std::move(inner)) {}

    bool insert(const GameRecord& game) override { return inner_->insert(game); }
    std::optional<GameRecord> find(const std::string& id) override { return inner_->find(id); }
    std::optional<std::string> findIdByCode(const std::string& code) override {
        return inner_->findIdByCode(code);
    }
    Outcome modify(const std::string& id, const GameChange& change, GameRecord& after) override {
        return inner_->modify(id, change, after);
    }
    std::shared_ptr<const GameRecord> findInMemory(const std::string& id) override {
        return inner_->findInMemory(id);
    }
    // Only this call is counted, and every other method forwards unchanged, so a hearing time
    // written inside modify (as a move's is) leaves hearings as it was, which is what the hearing
    // test tells apart.
    void recordHeard(const std::string& id, Piece team, std::int64_t at) override {
        ++hearings;
        inner_->recordHeard(id, team, at);
    }
    int purgeBatch(GamePhase state, std::int64_t cutoff, int limit) override {
        return inner_->purgeBatch(state, cutoff, limit);
    }
    bool purgeAlone(const std::function<void()>& purge) override {
        return inner_->purgeAlone(purge);
    }
    void reclaimSpace() override { inner_->reclaimSpace(); }
    GameCounts countByState() override { return inner_->countByState(); }

    // Never reset; tests take a snapshot before a call and compare the difference after it.
    int hearings = 0;

private:
    std::unique_ptr<GameStore> inner_;
};

// What create and join hand back: the game id, the player's secret id and the team; a refused join
// leaves player empty and team 0 through the defaults that join reads with.
struct Seat {
    std::string gameId;
    std::string player;
    Piece team = 0;
};

class GameServiceTest : public ::testing::Test {
protected:
    // dir_ and now_ are declared before store_ and games_, so they exist when the store is opened
    // in the temporary folder and both get a clock reading now_; reordering the members would hand
    // them an unbuilt folder or counter. The service gets the counting wrapper, so its hearings
    // pass through recordHeard, and the 3 matches the three-second spacing of writes the hearing
    // test expects.
    GameServiceTest()
        : store_(openGameStore((dir_.path() / "games.db").string(), 1, clock())),
          games_(store_, PresenceRules{kAbandonAfter, 3}, clock()) {}

    // Store and service read the same atomic counter on each call, so assigning now_ moves time
    // for both at once without sleeping.
    Clock clock() {
        return [this] { return now_.load(); };
    }

    // EXPECT rather than ASSERT, so a failed create is logged with its body; body.at then throws
    // on a missing id or player, which still fails the test.
    Seat create(Piece team) {
        const Reply reply = games_.create(team);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return {reply.body.at("id").get<std::string>(), reply.body.at("player").get<std::string>(),
                team};
    }
    Seat join(const std::string& gameId) {
        const Reply reply = games_.join(gameId);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return {gameId, reply.body.value("player", ""), reply.body.value("team", 0)};
    }
    // X (team 2, to move first) created the game, O joined it.
    std::pair<Seat, Seat> gameBetweenTwo() {
        const Seat x = create(2);
        return {x, join(x.gameId)};
    }
    // The status is dropped; the tests poll only games they made.
    nlohmann::json poll(const std::string& gameId) { return games_.get(gameId).body; }

    testing::TempDir dir_;
    std::atomic<std::int64_t> now_{kStart};
    CountingStore store_;
    GameService games_;
};

TEST_F(GameServiceTest, CreateGivesAJoinCodeThatResolvesWhileTheGameIsStored) {
    const Reply created = games_.create(2);
    const std::string shown = created.body.at("code").get<std::string>();
    // The displayed code is eight characters split 4-4 by a dash at index 4; the stored code is
    // the same eight without the dash.
    ASSERT_EQ(shown.size(), 9U);
    EXPECT_EQ(shown[4], '-');
    EXPECT_EQ(store_.find(created.body.at("id").get<std::string>())->code,
              shown.substr(0, 4) + shown.substr(5));
    const Seat joined = create(1);
    const std::string joinedCode = store_.find(joined.gameId)->code;
    join(joined.gameId);
    const Seat expired = create(1);
    const std::string expiredCode = store_.find(expired.gameId)->code;

    // 3601 s after the first creates; live is made after this, so it is brand new when the purge
    // runs.
    now_ += 3600 + 1;  // the unjoined games expire
    const Seat live = create(2);
    const std::string liveCode = store_.find(live.gameId)->code;
    // Purge at the advanced time: the waiting game from kStart goes, while live (age 0) and the
    // joined game in play stay resolvable, as the cases below expect.
    purgeExpired(store_, ExpiryRules{}, now_, [](auto) { return true; });
    // What a user might type: the stored code with a space in the dash's place, all in lower case,
    // which resolveCode is expected to accept.
    std::string typed = liveCode.substr(0, 4) + ' ' + liveCode.substr(4);
    std::transform(typed.begin(), typed.end(), typed.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    struct Case {
        const char* name;
        std::string typed;
        int status;
        std::string id;
    };
    const Case cases[] = {
        {"live, waiting", displayedJoinCode(liveCode), 200, live.gameId},
        {"live, in lower case with a space", typed, 200, live.gameId},
        {"joined, in play", displayedJoinCode(joinedCode), 200, joined.gameId},
        {"expired", displayedJoinCode(expiredCode), 404, ""},
        {"unknown", "2222-2222", 404, ""},
        {"wrong form", "2222-222U", 400, ""},
        {"too short", "2222", 400, ""},
    };
    // Well-formed but unknown codes give 404, malformed ones 400, and each refusal carries a
    // non-empty message.
    for (const Case& c : cases) {
        const Reply reply = games_.resolveCode(c.typed);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        if (c.status == 200) {
            EXPECT_EQ(reply.body, (nlohmann::json{{"id", c.id}})) << c.name;
        } else {
            EXPECT_FALSE(reply.body.value("message", "").empty()) << c.name;
        }
    }
    // The purged game answers the same as a code never issued.
    EXPECT_EQ(games_.resolveCode(displayedJoinCode(expiredCode)).body.at("message"),
              "No game has this code");
}

TEST_F(GameServiceTest, TheCreatorCancelsAWaitingGameAndALaterJoinIsRefusedSayingSo) {
    const Seat creator = create(1);
    // The creator leaving before anyone joins cancels the game: state 2, and left names team 1,
    // the creator's.
    const Reply left = games_.leave(creator.gameId, creator.player);
    ASSERT_EQ(left.status, 200) << left.body;
    EXPECT_EQ(left.body.at("state"), 2);
    EXPECT_EQ(left.body.at("left"), 1);
    // A person and the AI are both refused with the cancellation message, not the one a full game
    // gives.
    for (const Reply& refused : {games_.join(creator.gameId), games_.aiJoin(creator.gameId)}) {
        EXPECT_EQ(refused.status, 409);
        EXPECT_EQ(refused.body.at("message"), "The game was cancelled by its creator");
    }
    // A second leave is refused too, while polls keep reporting who left.
    EXPECT_EQ(games_.leave(creator.gameId, creator.player).status, 409);
    EXPECT_EQ(poll(creator.gameId).at("left"), 1);

    // A game that ended in play keeps its own refusal.
    const auto [x, o] = gameBetweenTwo();
    // O leaving a game in play ends it; a later join then gets the full-game message, since two
    // players had been seated.
    ASSERT_EQ(games_.leave(o.gameId, o.player).status, 200);
    EXPECT_EQ(games_.join(x.gameId).body.at("message"), "The game already has two players");
}

TEST_F(GameServiceTest, PollsNameTheSeatSilentLongestOnceItIsSilentForFifteenSeconds) {
    struct Case {
        const char* name;
        std::int64_t xSilent;  // seconds since X was last heard from
        std::int64_t oSilent;
        std::optional<Piece> absent;
    };
    // Threshold 15 s: 14 s of silence reports nothing, 15 s names team 2 with seconds 15; with
    // both silent the longer one is named, X at 30 s over O's 20 s.
    const Case cases[] = {
        {"both heard just now", 0, 0, std::nullopt},
        {"X silent 14 s", 14, 0, std::nullopt},
        {"X silent 15 s", 15, 0, 2},
        {"O silent 40 s", 3, 40, 1},
        {"both silent, X longer", 30, 20, 2},
    };
    for (const Case& c : cases) {
        const auto [x, o] = gameBetweenTwo();
        // Each row plays a new game from wherever the clock stands, since earlier rows have moved
        // it.
        const std::int64_t start = now_;
        // Offsets from last keep both hearing times at or after start; for row 30/20, X is heard
        // at start, O at start+10 and the poll comes at start+30.
        const std::int64_t last = std::max(c.xSilent, c.oSilent);
        // Each is heard from for the last time `silent` seconds before the poll.
        now_ = start + last - c.xSilent;
        ASSERT_EQ(games_.presence(x.gameId, x.player).status, 200);
        now_ = start + last - c.oSilent;
        ASSERT_EQ(games_.presence(o.gameId, o.player).status, 200);
        now_ = start + last;
        const nlohmann::json polled = poll(x.gameId);
        // The text kept in memory must equal the polled body byte for byte, absence report
        // included.
        const std::optional<std::string> fromMemory = games_.getFromMemory(x.gameId);
        ASSERT_TRUE(fromMemory) << c.name;
        EXPECT_EQ(*fromMemory, polled.dump()) << c.name;
        if (!c.absent) {
            EXPECT_FALSE(polled.contains("absent")) << c.name << ": " << polled;
            continue;
        }
        const Piece team = *c.absent;
        EXPECT_EQ(polled.at("absent"),
                  (nlohmann::json{{"team", team}, {"seconds", team == 2 ? c.xSilent : c.oSilent}}))
            << c.name;
    }
}

TEST_F(GameServiceTest, OnlyAGameBetweenTwoPeopleInPlayEverReportsAnAbsentSeat) {
    const Seat waiting = create(1);
    const Seat againstAi = create(1);
    ASSERT_EQ(games_.aiJoin(againstAi.gameId).status, 200);
    const auto [x, o] = gameBetweenTwo();
    const auto [stayer, leaver] = gameBetweenTwo();
    ASSERT_EQ(games_.leave(leaver.gameId, leaver.player).status, 200);
    // 1000 s is far past the 15 s report time, so any seat that could be reported absent would be
    // by now.
    now_ += 1000;
    // A waiting game, a game against the AI and a game ended by leaving report no absence, while
    // the game in play between two people does.
    for (const std::string& id : {waiting.gameId, againstAi.gameId, stayer.gameId}) {
        const nlohmann::json polled = poll(id);
        EXPECT_FALSE(polled.contains("absent")) << polled;
        EXPECT_EQ(*games_.getFromMemory(id), polled.dump());
    }
    EXPECT_TRUE(poll(x.gameId).contains("absent"));
}

TEST_F(GameServiceTest, AHearingIsWrittenAtMostEveryThreeSecondsAndAChangeCarriesItsOwn) {
    const auto [x, o] = gameBetweenTwo();
    struct Step {
        std::int64_t at;  // seconds after the join
        bool written;
    };
    // heardTwo already holds kStart from the game's start, so the spacing counts from there.
    std::int64_t lastWritten = now_;
    // A hearing is written only once three seconds have passed since the last written one: 1 and 2
    // s are skipped, 3 s written, 4 and 5 skipped, 6 written, and 20 written since 14 s have
    // passed.
    for (const Step step : {Step{1, false}, Step{2, false}, Step{3, true}, Step{4, false},
                            Step{5, false}, Step{6, true}, Step{20, true}}) {
        now_ = kStart + step.at;
        const int hearings = store_.hearings;
        ASSERT_EQ(games_.presence(x.gameId, x.player).status, 200);
        EXPECT_EQ(store_.hearings - hearings, step.written ? 1 : 0) << "at " << step.at;
        lastWritten = step.written ? now_.load() : lastWritten;
        // A skipped hearing leaves the stored time at the last written second.
        EXPECT_EQ(store_.find(x.gameId)->heardTwo, lastWritten) << "at " << step.at;
    }
    // A move is written with the time heard: no hearing of its own.
    now_ += 50;
    const int hearings = store_.hearings;
    // The jump from (0,2) over (0,1) to (0,0): hearings stays unchanged, yet heardTwo holds the
    // move's time.
    ASSERT_EQ(games_.move(x.gameId, x.player, Move{{0, 2}, {0, 0}}).status, 200);
    EXPECT_EQ(store_.hearings, hearings);
    EXPECT_EQ(store_.find(x.gameId)->heardTwo, now_.load());
    // A refused request of a player still counts: O, silent since the join, is heard.
    ASSERT_EQ(games_.pass(o.gameId, o.player).status, 409);
    EXPECT_EQ(store_.hearings, hearings + 1);
    // heardOne is team 1's time; O's previous one dates from the join, far more than three seconds
    // back, so this hearing is written.
    EXPECT_EQ(store_.find(o.gameId)->heardOne, now_.load());
}

TEST_F(GameServiceTest, AClaimNeedsTheOpponentsTurnAndTheirSilenceForTheAbandonTime) {
    struct Case {
        const char* name;
        std::int64_t silence;  // seconds X, to move, stays silent before the claim
        bool byX;              // the claim comes from X, on X's own turn
        bool xComesBack;       // X is heard from just before the claim
        bool claimTwice;       // the claim is made once first
        bool byStranger;       // a player id of no seat of the game
        int status;
    };
    // X, team 2, moves first, so it is X's turn throughout; O's claim succeeds after exactly
    // kAbandonAfter seconds of X's silence and is refused one second sooner.
    const Case cases[] = {
        {"after the abandon time", kAbandonAfter, false, false, false, false, 200},
        {"too early", kAbandonAfter - 1, false, false, false, false, 409},
        {"on one's own turn", 2 * kAbandonAfter, true, false, false, false, 409},
        {"after the opponent came back", 2 * kAbandonAfter, false, true, false, false, 409},
        {"twice", 2 * kAbandonAfter, false, false, true, false, 409},
        {"by a watcher", 2 * kAbandonAfter, false, false, false, true, 403},
    };
    for (const Case& c : cases) {
        const auto [x, o] = gameBetweenTwo();
        // X was last heard at the game's start, so its silence equals c.silence when the claim
        // comes.
        now_ += c.silence;
        // O is there all along.
        ASSERT_EQ(games_.presence(o.gameId, o.player).status, 200);
        if (c.xComesBack) {
            ASSERT_EQ(games_.presence(x.gameId, x.player).status, 200);
        }
        if (c.claimTwice) {
            // The first claim ends the game, so the second is refused and polls stay at state 2.
            ASSERT_EQ(games_.claim(o.gameId, o.player).status, 200) << c.name;
        }
        // newPlayerId gives an id of no seat in this game, refused with 403.
        const std::string claimer = c.byStranger ? newPlayerId() : (c.byX ? x.player : o.player);
        const Reply reply = games_.claim(x.gameId, claimer);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        const nlohmann::json polled = poll(x.gameId);
        if (c.status == 200) {
            EXPECT_EQ(reply.body.at("state"), 2) << c.name;
            // abandoned names team 2, the silent X whose turn it was.
            EXPECT_EQ(reply.body.at("abandoned"), 2) << c.name;
            EXPECT_EQ(polled.at("abandoned"), 2) << c.name;
            EXPECT_EQ(polled.at("state"), 2) << c.name;
        } else {
            EXPECT_FALSE(reply.body.value("message", "").empty()) << c.name;
            // A refused claim leaves the game in play (state 1), except after an earlier claim
            // already ended it.
            EXPECT_EQ(polled.at("state"), c.claimTwice ? 2 : 1) << c.name;
        }
    }
}

TEST_F(GameServiceTest, AGameAgainstTheAiCannotBeClaimedNorHearsAnyone) {
    const Seat human = create(1);
    ASSERT_EQ(games_.aiJoin(human.gameId).status, 200);
    const int hearings = store_.hearings;
    // Ten abandon times, far past what a claim between two people needs.
    now_ += 10 * kAbandonAfter;
    // Presence still answers 200, but nothing is written for either seat.
    ASSERT_EQ(games_.presence(human.gameId, human.player).status, 200);
    const Reply claimed = games_.claim(human.gameId, human.player);
    EXPECT_EQ(claimed.status, 409);
    EXPECT_EQ(claimed.body.at("message"), "Only a game between two people can be claimed");
    // Neither the presence call nor the refused claim recorded a hearing.
    EXPECT_EQ(store_.hearings, hearings);
}

TEST_F(GameServiceTest, PresenceIsForThePlayersOfTheGameOnly) {
    const auto [x, o] = gameBetweenTwo();
    // A well-formed stranger gets 403, a well-formed id of no game 404, and malformed ids 400.
    EXPECT_EQ(games_.presence(x.gameId, newPlayerId()).status, 403);
    EXPECT_EQ(games_.presence(newGameId(), x.player).status, 404);
    EXPECT_EQ(games_.presence("not-an-id", x.player).status, 400);
    EXPECT_EQ(games_.presence(x.gameId, "NOT-A-PLAYER").status, 400);
    const Reply reply = games_.presence(o.gameId, o.player);
    EXPECT_EQ(reply.status, 200);
    // On success presence answers with the body a poll gives.
    EXPECT_EQ(reply.body, poll(o.gameId));
}

// Whatever anyone holding only the id or the code can read, at every stage of a game.
TEST_F(GameServiceTest, NothingAWatcherReadsCarriesAPlayerId) {
    const Seat x = create(2);
    const std::string code = store_.find(x.gameId)->code;
    std::vector<std::string> read;
    // Reads every view open to someone with only the id or code: the poll, the in-memory text, the
    // code lookup and the analysis.
    const auto readAll = [&] {
        read.push_back(poll(x.gameId).dump());
        read.push_back(*games_.getFromMemory(x.gameId));
        read.push_back(games_.resolveCode(code).body.dump());
        read.push_back(games_.analysis(x.gameId).body.dump());
    };
    readAll();
    const Seat o = join(x.gameId);
    readAll();
    // X's jump hands the turn to O, so O's later silence lets X's claim succeed.
    ASSERT_EQ(games_.move(x.gameId, x.player, Move{{0, 2}, {0, 0}}).status, 200);
    // 120 s without hearing O, past both the 15 s report time and the 60 s abandon time; X is
    // heard, so only O is silent.
    now_ += 2 * kAbandonAfter;
    ASSERT_EQ(games_.presence(x.gameId, x.player).status, 200);
    readAll();  // O absent
    ASSERT_EQ(games_.claim(x.gameId, x.player).status, 200);
    readAll();
    // Neither secret player id may appear in any text read at any stage.
    for (const std::string& text : read) {
        EXPECT_EQ(text.find(x.player), std::string::npos) << text;
        EXPECT_EQ(text.find(o.player), std::string::npos) << text;
    }
    // read.back() is the analysis from the last round, after the claim ended the game.
    EXPECT_NE(read.back().find("\"steps\""), std::string::npos) << "the analysis is open";
}

}  // namespace
}  // namespace karvel::service::server
