// The game operations behind the endpoints: ids checked, the game locked in this process, the
// rules applied through the store, and the public view of a game as the reply; the AI's move is
// searched outside the write; players heard from, and absent seats reported.
#include "GameService.h"

#include <algorithm>
#include <functional>
#include <random>

#include "Ai.h"
#include "Board.h"
#include "ExactAnalysis.h"
#include "GameRules.h"
#include "HardAi.h"
#include "Ids.h"
#include "TeachingJson.h"

namespace karvel::service::server {
namespace {

// aiMove refuses any level outside 0 to kHighestAiLevel.
constexpr int kHighestAiLevel = 2;
// Codes are drawn again when taken; with 40 bits, a second draw is already rare.
constexpr int kCodeDraws = 8;
// Poll replies kept as text: about 150 bytes each.
constexpr std::size_t kHeldTexts = 65536;

// What anyone holding the game id may see; never a player id. "left" only once a player left
// and "abandoned" only once a game was claimed, so that the replies of every other game stay as
// they were.
nlohmann::json publicView(const GameRecord& game) {
    // canPass mirrors whether chainFrom holds a value.
    nlohmann::json view{{"id", game.id},
                        {"state", static_cast<int>(game.state)},
                        {"currentPlayer", game.currentPlayer},
                        {"board", game.board},
                        {"canPass", game.chainFrom.has_value()}};
    // A team of 0 stands for none, and the member is left out in that case.
    if (game.leftTeam != 0) {
        view["left"] = game.leftTeam;
    }
    if (game.abandonedTeam != 0) {
        view["abandoned"] = game.abandonedTeam;
    }
    return view;
}

// A board the engine cannot read is a fault here.
Reply unreadableBoard() {
    return rejection({500, "The recorded board of this game cannot be read"});
}

// An empty Outcome means the change was accepted, so the reply is the game's public view.
Reply fromOutcome(const Outcome& refusal, const GameRecord& game) {
    return refusal ? rejection(*refusal) : Reply{200, publicView(game)};
}

// With a null playerId, only the game id is checked. The game id is checked first, so a bad game
// id is reported over a bad player id.
Outcome checkIds(const std::string& gameId, const std::string* playerId) {
    if (!isGameId(gameId)) {
        return Rejection{400, "A game id is a version-4 UUID in lower case"};
    }
    if (playerId != nullptr && !isPlayerId(*playerId)) {
        return Rejection{400, "A player id is 32 lower-case hexadecimal digits"};
    }
    return std::nullopt;
}

// The AI's random choices need no secrecy, only a different course in every process and thread.
std::mt19937_64& aiRandom() {
    // thread_local gives each thread its own generator, seeded once on first use. Threads
    // therefore never share generator state and need no lock for it.
    thread_local std::mt19937_64 generator = [] {
        std::mt19937_64::result_type seed = 0;
        secureRandomBytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed);
        return std::mt19937_64(seed);
    }();
    return generator;
}

// `team` is always assigned, and it is 0 when the refusal is returned.
Outcome checkPlayerOf(const GameRecord& game, const std::string& playerId, Piece& team) {
    team = teamOfPlayer(game, playerId);
    if (team == 0) {
        return Rejection{403, "The player id does not belong to this game"};
    }
    return std::nullopt;
}

}  // namespace

// pollTexts_ keeps up to kHeldTexts poll replies as text, made by the given function from a
// record's public view.
GameService::GameService(GameStore& store, PresenceRules presence, Clock clock)
    : store_(store),
      presence_(presence),
      clock_(std::move(clock)),
      pollTexts_([](const GameRecord& game) { return publicView(game).dump(); }, kHeldTexts) {}

// Lock striping: games whose ids hash to the same slot share a mutex. Unrelated games may wait on
// each other, but two changes to one game never run at once in this process.
std::mutex& GameService::lockFor(const std::string& gameId) {
    return gameLocks_[std::hash<std::string>{}(gameId) % gameLocks_.size()];
}

// Same view as publicView, plus an "absent" member while a seat has been silent longer than
// presence_.reportAfter().
nlohmann::json GameService::pollView(const GameRecord& game, std::int64_t now) const {
    nlohmann::json view = publicView(game);
    if (const std::optional<Absence> absent = absenceIn(game, now, presence_.reportAfter())) {
        view["absent"] = {{"team", absent->team}, {"seconds", absent->seconds}};
    }
    return view;
}

// Writes the time heard only when hearingDue allows, so frequent polls do not write on every
// request.
void GameService::hear(const GameRecord& game, Piece team, std::int64_t now) {
    if (hearingDue(game, team, now, presence_.writeEvery)) {
        store_.recordHeard(game.id, team, now);
    }
}

// found.team is set only when a playerId is given; a caller passing nullptr must not read it.
Outcome GameService::findGame(const std::string& gameId, const std::string* playerId,
                              Found& found) {
    if (Outcome refusal = checkIds(gameId, playerId)) {
        return refusal;
    }
    std::optional<GameRecord> game = store_.find(gameId);
    if (!game) {
        return noSuchGame();
    }
    found.game = std::move(*game);
    return playerId != nullptr ? checkPlayerOf(found.game, *playerId, found.team) : std::nullopt;
}

Reply GameService::status() const {
    return Reply{200, {{"status", "ok"}}};
}

// The creator's player id is drawn once. Each attempt draws a new game id and join code, and an
// insert the store refuses leads to another draw. After kCodeDraws refusals the reply is 503.
Reply GameService::create(Piece startingAs) {
    if (startingAs != 1 && startingAs != 2) {
        return rejection({400, "startingAs must be the team 1 or 2"});
    }
    const std::string player = newPlayerId();
    for (int draw = 0; draw < kCodeDraws; ++draw) {
        GameRecord game = openGame(newGameId(), startingAs, player);
        game.code = newJoinCode();
        // The creator counts as heard at creation, so a new game does not report its first seat
        // absent.
        heardOf(game, startingAs) = clock_();
        if (store_.insert(game)) {
            Reply reply{200, publicView(game)};
            reply.body["player"] = player;
            reply.body["team"] = startingAs;
            reply.body["code"] = displayedJoinCode(game.code);
            return reply;
        }
    }
    return rejection({503, "No free game code was found; try again in a moment"});
}

// The typed code is normalised before lookup, so any form the normaliser accepts finds the stored
// code.
Reply GameService::resolveCode(const std::string& typedCode) {
    const std::optional<std::string> code = normalisedJoinCode(typedCode);
    if (!code) {
        return rejection({400, "A game code is 8 letters and digits, as in K7QX-M2PD"});
    }
    const std::optional<std::string> id = store_.findIdByCode(*code);
    return id ? Reply{200, {{"id", *id}}} : rejection({404, "No game has this code"});
}

Reply GameService::get(const std::string& gameId) {
    Found found;
    if (const Outcome refusal = findGame(gameId, nullptr, found)) {
        return rejection(*refusal);
    }
    return Reply{200, pollView(found.game, clock_())};
}

// Every std::nullopt hands the request back to the worker's full route: a bad id, or a game not
// held in memory.
std::optional<std::string> GameService::getFromMemory(const std::string& gameId) {
    if (checkIds(gameId, nullptr)) {
        return std::nullopt;  // refused by the worker, with the others
    }
    const std::shared_ptr<const GameRecord> game = store_.findInMemory(gameId);
    if (!game) {
        return std::nullopt;
    }
    // Only a reply naming an absent seat changes by the second; every other is the kept text.
    const std::int64_t now = clock_();
    if (absenceIn(*game, now, presence_.reportAfter())) {
        return pollView(*game, now).dump();
    }
    return pollTexts_.textFor(game);
}

Reply GameService::join(const std::string& gameId) {
    if (const Outcome refusal = checkIds(gameId, nullptr)) {
        return rejection(*refusal);
    }
    // The lock is held across the whole write, so two joins of one game in this process cannot
    // both try to seat a player at once.
    const std::lock_guard serialised(lockFor(gameId));
    const std::string player = newPlayerId();
    Piece team = 0;
    GameRecord after;
    const Outcome refusal = store_.modify(
        gameId,
        [&](GameRecord& game) {
            // The joiner's time heard is set only when the seat was given, so a refused join
            // changes nothing.
            Outcome seated = seatSecondPlayer(game, player, team);
            if (!seated) {
                heardOf(game, team) = clock_();
            }
            return seated;
        },
        after);
    Reply reply = fromOutcome(refusal, after);
    // Only the joiner's own reply carries its player id; publicView never does.
    if (!refusal) {
        reply.body["player"] = player;
        reply.body["team"] = team;
    }
    return reply;
}

Reply GameService::aiJoin(const std::string& gameId) {
    if (const Outcome refusal = checkIds(gameId, nullptr)) {
        return rejection(*refusal);
    }
    const std::lock_guard serialised(lockFor(gameId));
    GameRecord after;
    const Outcome refusal = store_.modify(gameId, seatAi, after);
    return fromOutcome(refusal, after);
}

Reply GameService::move(const std::string& gameId, const std::string& playerId, const Move& move) {
    return changeAsPlayer(gameId, playerId, [&move](GameRecord& game, Piece team) {
        return applyJump(game, team, move);
    });
}

Reply GameService::pass(const std::string& gameId, const std::string& playerId) {
    return changeAsPlayer(gameId, playerId, passTurn);
}

Reply GameService::leave(const std::string& gameId, const std::string& playerId) {
    return changeAsPlayer(gameId, playerId, leaveGame);
}

// hear writes to the store only when due. The local copy is then brought up to `now` either way,
// so this reply never reports the caller's own seat absent. std::max keeps a later recorded time.
Reply GameService::presence(const std::string& gameId, const std::string& playerId) {
    Found found;
    if (const Outcome refusal = findGame(gameId, &playerId, found)) {
        return rejection(*refusal);
    }
    const std::int64_t now = clock_();
    hear(found.game, found.team, now);
    heardOf(found.game, found.team) = std::max(heardOf(found.game, found.team), now);
    return Reply{200, pollView(found.game, now)};
}

Reply GameService::claim(const std::string& gameId, const std::string& playerId) {
    return changeAsPlayer(gameId, playerId, [this](GameRecord& game, Piece team) {
        return claimAbandoned(game, team, clock_(), presence_.abandonAfter);
    });
}

Reply GameService::turns(const std::string& gameId) {
    Found found;
    if (const Outcome refusal = findGame(gameId, nullptr, found)) {
        return rejection(*refusal);
    }
    // Refusals from checkStepsRecorded come before the history is read, so *found.game.history is
    // only dereferenced after that check.
    if (const Outcome refusal = checkStepsRecorded(found.game)) {
        return rejection(*refusal);
    }
    nlohmann::json steps = nlohmann::json::array();
    for (const engine::Step& step : *found.game.history) {
        steps.push_back(stepJson(step));
    }
    // Steps are only ever added, and none after the end: a watcher's cache may keep an ended
    // game's, and a game in play's for the second between two polls.
    // Whether an AI plays is no secret: the analysis request tells it too.
    return Reply{
        200,
        {{"steps", std::move(steps)}, {"aiTeam", found.game.aiTeam}},
        found.game.state == GamePhase::ended ? "public, max-age=86400" : "public, max-age=1"};
}

Reply GameService::analysis(const std::string& gameId) {
    Found found;
    if (const Outcome refusal = findGame(gameId, nullptr, found)) {
        return rejection(*refusal);
    }
    if (const Outcome refusal = checkAnalysisAllowed(found.game)) {
        return rejection(*refusal);
    }
    try {
        return Reply{200, analysisJson(engine::analyseGame(*found.game.history,
                                                           engine::sharedSolverTable()))};
    } catch (const std::invalid_argument&) {
        // Steps the rules refuse are a history written wrongly, e.g. by another version during
        // an upgrade: the game itself plays on.
        return rejection({409, "The recorded steps of this game cannot be replayed"});
    }
}

// The player is heard before checkHintAllowed, so a refused hint still counts as contact.
Reply GameService::hint(const std::string& gameId, const std::string& playerId) {
    Found found;
    if (const Outcome refusal = findGame(gameId, &playerId, found)) {
        return rejection(*refusal);
    }
    hear(found.game, found.team, clock_());
    const GameRecord& game = found.game;
    if (const Outcome refusal = checkHintAllowed(game, found.team)) {
        return rejection(*refusal);
    }
    try {
        return Reply{200, hintJson(engine::hintFor(game.board, found.team, game.chainFrom,
                                                   engine::sharedSolverTable()))};
    } catch (const std::invalid_argument&) {
        return unreadableBoard();
    }
}

// Runs `change` inside a store write under the game's lock, after checking that the player belongs
// to the game. It returns the game after the write, or the refusal.
Reply GameService::changeAsPlayer(const std::string& gameId, const std::string& playerId,
                                  const std::function<Outcome(GameRecord&, Piece)>& change) {
    if (const Outcome refusal = checkIds(gameId, &playerId)) {
        return rejection(*refusal);
    }
    const std::lock_guard serialised(lockFor(gameId));
    // A single `now` is taken before the write, so hearingDue and the time written agree.
    const std::int64_t now = clock_();
    Piece player = 0;
    bool hearingWasDue = false;
    bool changeRefused = false;
    GameRecord after;
    const Outcome refusal = store_.modify(
        gameId,
        [&](GameRecord& game) -> Outcome {
            if (Outcome notPlayer = checkPlayerOf(game, playerId, player)) {
                return notPlayer;
            }
            // This is decided before `change` runs, since the change may alter the game the
            // decision reads.
            hearingWasDue = hearingDue(game, player, now, presence_.writeEvery);
            if (Outcome refused = change(game, player)) {
                changeRefused = true;
                return refused;
            }
            // Inside the write, the time heard is advanced only in games without an AI team.
            if (game.aiTeam == 0) {
                heardOf(game, player) = std::max(heardOf(game, player), now);
            }
            return std::nullopt;
        },
        after);
    // A refused change writes nothing, the time heard included.
    if (changeRefused && hearingWasDue) {
        store_.recordHeard(gameId, player, now);
    }
    return fromOutcome(refusal, after);
}

// The search runs under the process lock but before the write, so other games can be written
// meanwhile. The version check inside the write refuses with 409 if the stored game changed after
// it was read, which the in-process lock cannot prevent for writers outside it.
Reply GameService::aiMove(const std::string& gameId, const std::string& playerId, int level) {
    if (const Outcome refusal = checkIds(gameId, &playerId)) {
        return rejection(*refusal);
    }
    if (level < 0 || level > kHighestAiLevel) {
        return rejection({400, "level must be 0 (Easy), 1 (Medium) or 2 (Hard)"});
    }
    const std::lock_guard serialised(lockFor(gameId));
    Found found;
    if (const Outcome refusal = findGame(gameId, &playerId, found)) {
        return rejection(*refusal);
    }
    const GameRecord& before = found.game;
    if (const Outcome refusal = checkAiMayMove(before, found.team)) {
        return rejection(*refusal);
    }
    // The search runs outside the write transaction so other games can be written meanwhile.
    const engine::AiChoice choice =
        engine::chooseAiMove(before.board, before.aiTeam, before.chainFrom, level, aiRandom());
    GameRecord after;
    const Outcome refusal = store_.modify(
        gameId,
        [&](GameRecord& game) -> Outcome {
            if (game.version != before.version) {
                return Rejection{409, "The game changed while the AI was thinking"};
            }
            // The move came from the engine for this same version, so a refusal here is reported
            // as a server fault.
            if (Outcome illegal = applyJump(game, game.aiTeam, choice.move)) {
                return Rejection{500, "The AI chose a move the rules refuse"};
            }
            // If the jump leaves a chain open but the AI chose to stop, the turn is passed within
            // the same write.
            return game.chainFrom && !choice.keepJumping ? passTurn(game, game.aiTeam)
                                                         : std::nullopt;
        },
        after);
    Reply reply = fromOutcome(refusal, after);
    // lastMove tells the client which move the AI made, which the public view alone does not show.
    if (!refusal) {
        reply.body["lastMove"] = {{"from", positionJson(choice.move.from)},
                                  {"to", positionJson(choice.move.to)}};
    }
    return reply;
}

}  // namespace karvel::service::server
