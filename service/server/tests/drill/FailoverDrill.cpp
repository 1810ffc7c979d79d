// The fail-over drill's players, its timing and its final comparison of stored games with replies.
#include "FailoverDrill.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <iomanip>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "GameRows.h"
#include "Referee.h"
#include "TestClient.h"
#include "postgres/Postgres.h"

namespace karvel::service::server::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEasiestAi = 0;
constexpr int kStateEnded = 2;
constexpr auto kPollPause = std::chrono::milliseconds(200);

std::chrono::milliseconds sinceSent(Clock::time_point sent) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
}

// What the drill saw, shared by the players.
class Record {
public:
    explicit Record(Clock::time_point deadline) : deadline_(deadline) {}

    Clock::time_point deadline() const { return deadline_; }
    bool stopping() const { return stop_ || Clock::now() > deadline_; }
    void stop() {
        stop_ = true;
        changed_.notify_all();
    }

    void faultStrikes() {
        const std::lock_guard lock(mutex_);
        fault_ = Clock::now();
    }
    // A reply of 200 to a request sent at `sent`; `moved` when it answered a change. Counted
    // in `before` or `after` the fault by when it was sent: a request already on its way when
    // the fault struck says nothing about the recovery.
    void acknowledged(Clock::time_point sent, bool moved, std::atomic<int>& before,
                      std::atomic<int>& after) {
        const std::lock_guard lock(mutex_);
        ++report_.acknowledged;
        report_.slowestReply = std::max(report_.slowestReply, sinceSent(sent));
        const bool since = fault_ && sent > *fault_;
        ++(since ? after : before);
        if (moved && since && report_.secondsToFirstMove < 0) {
            report_.secondsToFirstMove =
                std::chrono::duration<double>(Clock::now() - *fault_).count();
        }
        changed_.notify_all();
    }
    void notify() {
        const std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    void refused(int status, Clock::duration took) {
        const std::lock_guard lock(mutex_);
        ++report_.refusals[status];
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took);
        report_.slowestRefusal = std::max(report_.slowestRefusal, ms);
        if (status != 0) {
            report_.slowestReply = std::max(report_.slowestReply, ms);
        }
        if (status != 0 && status != 503) {
            report_.problems.push_back("a reply of " + std::to_string(status));
        }
    }
    void problem(const std::string& what) {
        const std::lock_guard lock(mutex_);
        report_.problems.push_back(what);
        changed_.notify_all();
    }
    // Until `done` holds (checked whenever a reply arrives) or the drill runs out of time.
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, deadline_, [&] { return stop_ || done(); }) && !stop_;
    }
    DrillReport& report() { return report_; }

private:
    const Clock::time_point deadline_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> fault_;
    DrillReport report_;
};

// One game and what its players were told.
struct Game {
    std::string id;
    std::string players[3];           // by team; empty for the AI
    Piece aiTeam = 0;                 // 0: two people
    std::vector<std::string> boards;  // the board of each reply answered 200, in order
};

// The games one thread plays, one after another, a new one as each ends; only that thread
// touches its games while play goes on.
struct Table {
    bool againstAi = false;
    std::string sources[3];  // each player's own loopback address, by team
    std::vector<Game> games;
    std::atomic<int> before{0};  // replies answered 200 to requests sent before the fault
    std::atomic<int> after{0};   // and since
    std::atomic<bool> left{false};
};

// The game as a reply showed it.
struct Seen {
    Referee referee;
    bool canPass = false;
};

Seen seenIn(const nlohmann::json& view, const std::optional<Position>& chainFrom) {
    Seen seen;
    seen.referee.board = Board::fromString(view.value("board", ""));
    seen.referee.toMove = view.value("currentPlayer", 2);
    seen.canPass = view.value("canPass", false);
    seen.referee.chainFrom = seen.canPass ? chainFrom : std::nullopt;
    seen.referee.ended = view.value("state", 0) == kStateEnded;
    return seen;
}

class Player {
public:
    Player(Table& table, Record& record, const DrillOptions& options, std::uint64_t seed)
        : table_(table), record_(record), options_(options), random_(seed) {}

    // Games, each to its end, until the drill stops (or meets a game it cannot go on with).
    void play() {
        bool going = true;
        while (going && !record_.stopping()) {
            if (!begin()) {
                continue;
            }
            std::optional<Seen> seen = settle(std::nullopt);
            while (seen && !seen->referee.ended && !record_.stopping()) {
                seen = step(*seen);
            }
            going = seen.has_value() || record_.stopping();
        }
        table_.left = true;
        record_.notify();
    }

private:
    HttpsClient client(Piece team) const {
        return HttpsClient(options_.port, options_.caFile, table_.sources[team]);
    }

    // A new game: two people, or a person (team 2, first to move) and the AI. A game whose
    // making or joining was refused is left; its players never learnt of it.
    bool begin() {
        Game game;
        const auto sent = Clock::now();
        const HttpReply made = client(2).post("/api/create", R"({"startingAs":2})");
        if (made.status != 200) {
            record_.refused(made.status, Clock::now() - sent);
            // New games are limited per address: the next try waits as the service asks.
            std::this_thread::sleep_for(std::max<Clock::duration>(
                kPollPause, std::chrono::seconds(std::atoi(made.retryAfter.c_str()))));
            return false;
        }
        game.id = made.json().value("id", "");
        game.players[2] = made.json().value("player", "");
        const auto asked = Clock::now();
        const HttpReply joined =
            client(1).get("/api/game/" + game.id + (table_.againstAi ? "/ai/join" : "/join"));
        if (joined.status != 200) {
            record_.refused(joined.status, Clock::now() - asked);
            std::this_thread::sleep_for(kPollPause);
            return false;
        }
        if (table_.againstAi) {
            game.aiTeam = 1;
        } else {
            game.players[1] = joined.json().value("player", "");
        }
        table_.games.push_back(std::move(game));
        return true;
    }

    // One request that changes the game, and the game as known after it.
    std::optional<Seen> step(const Seen& now) {
        const Piece team = now.referee.toMove;
        const std::string base = "/api/game/" + game().id;
        std::optional<Move> jump;
        HttpReply reply;
        const auto sent = Clock::now();
        if (team == game().aiTeam) {
            const Piece human = 3 - team;
            reply = client(human).post(
                base + "/ai/move/",
                nlohmann::json{{"player", game().players[human]}, {"level", kEasiestAi}}.dump());
        } else if (now.canPass && (!now.referee.chainFrom || random_() % 3 == 0)) {
            reply = client(team).get(base + "/pass/" + game().players[team]);
        } else {
            const std::vector<Move> moves = now.referee.legalMoves();
            if (moves.empty()) {
                record_.problem("game " + game().id + ": no jump open to the team to move");
                return std::nullopt;
            }
            jump = moves[random_() % moves.size()];
            nlohmann::json body{{"player", game().players[team]}};
            body["move"]["from"] = {{"x", jump->from.x}, {"y", jump->from.y}};
            body["move"]["to"] = {{"x", jump->to.x}, {"y", jump->to.y}};
            reply = client(team).post(base + "/move", body.dump());
        }
        const std::optional<Position> chainFrom =
            jump ? std::optional<Position>(jump->to) : now.referee.chainFrom;
        if (reply.status == 200) {
            acknowledge(reply.json(), sent, true);
            return seenIn(reply.json(), chainFrom);
        }
        record_.refused(reply.status, Clock::now() - sent);
        // As the client's Resume does: the move is never sent again; the game, once it answers,
        // shows whether it went through, and that board is the one the player was shown.
        const std::optional<Seen> settled = settle(chainFrom);
        if (settled && settled->referee.board.toString() == now.referee.board.toString() &&
            settled->canPass) {
            // Not applied: the chain goes on from where it was.
            Seen same = *settled;
            same.referee.chainFrom = now.referee.chainFrom;
            return same;
        }
        return settled;
    }

    // Polls the game until it answers 200 or the drill runs out of time.
    std::optional<Seen> settle(const std::optional<Position>& chainFrom) {
        while (!record_.stopping()) {
            const auto sent = Clock::now();
            const HttpReply reply = client(2).get("/api/game/" + game().id);
            if (reply.status == 200) {
                acknowledge(reply.json(), sent, false);
                return seenIn(reply.json(), chainFrom);
            }
            record_.refused(reply.status, Clock::now() - sent);
            std::this_thread::sleep_for(kPollPause);
        }
        return std::nullopt;
    }

    void acknowledge(const nlohmann::json& view, Clock::time_point sent, bool moved) {
        game().boards.push_back(view.value("board", ""));
        record_.acknowledged(sent, moved, table_.before, table_.after);
    }

    Game& game() { return table_.games.back(); }

    Table& table_;
    Record& record_;
    const DrillOptions& options_;
    std::mt19937_64 random_;
};

// The boards a stored history passes through, from the opening; nullopt and a problem if a step
// is not a legal jump from the board before it (a move applied twice would not be).
std::optional<std::vector<std::string>> replay(const std::string& history, std::string& problem) {
    Board board = Board::newGame();
    std::vector<std::string> boards{board.toString()};
    for (const engine::Step& step : historyFromText(history)) {
        if (!step.jump) {
            continue;
        }
        const std::vector<Position> open = board.getMoves(step.jump->from);
        if (std::find(open.begin(), open.end(), step.jump->to) == open.end()) {
            problem = "its history holds a jump that was not open then";
            return std::nullopt;
        }
        board.move(*step.jump);
        boards.push_back(board.toString());
    }
    return boards;
}

// Compares one stored game with the replies its players got.
void check(const Game& game, PgConnection& db, DrillReport& report) {
    if (game.boards.empty()) {
        return;  // made, but the drill ended before its players heard of it
    }
    const std::string where = "game " + game.id + ": ";
    // The id came from the service: a UUID, safe to quote.
    const PgResult row =
        db.exec("SELECT board, coalesce(history, '') FROM games WHERE id = '" + game.id + "'");
    if (row.rows() != 1) {
        report.problems.push_back(where + "not stored");
        report.lost += static_cast<int>(game.boards.size());
        return;
    }
    const std::string stored = row.text(0, 0);
    std::string problem;
    const std::optional<std::vector<std::string>> passed = replay(row.text(0, 1), problem);
    if (!passed) {
        report.problems.push_back(where + problem);
        return;
    }
    if (passed->back() != stored) {
        report.problems.push_back(where + "its history does not lead to its board");
    }
    // Every acknowledged board, in order, on the way the history went.
    std::size_t at = 0;
    for (const std::string& board : game.boards) {
        const auto found =
            std::find(passed->begin() + static_cast<std::ptrdiff_t>(at), passed->end(), board);
        if (found == passed->end()) {
            ++report.lost;
        } else {
            at = static_cast<std::size_t>(found - passed->begin());
        }
    }
    if (game.boards.back() != stored) {
        report.problems.push_back(where + "stored " + stored + ", last acknowledged " +
                                  game.boards.back());
    }
}

}  // namespace

std::string DrillReport::summary() const {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << "first move answered 200 after the fault: ";
    if (secondsToFirstMove < 0) {
        out << "never";
    } else {
        out << secondsToFirstMove << " s";
    }
    out << "\nreplies other than 200:";
    if (refusals.empty()) {
        out << " none";
    }
    for (const auto& [status, count] : refusals) {
        out << ' ' << (status == 0 ? std::string("no reply") : std::to_string(status)) << " x"
            << count;
    }
    out << " (slowest " << slowestRefusal.count()
        << " ms)\nslowest reply of any status: " << slowestReply.count()
        << " ms\nacknowledged replies: " << acknowledged << " in " << std::setprecision(1)
        << playSeconds << " s of play (" << std::setprecision(0)
        << (playSeconds > 0 ? acknowledged / playSeconds : 0) << "/s), lost: " << lost << '\n';
    for (const std::string& problem : problems) {
        out << "problem: " << problem << '\n';
    }
    return out.str();
}

DrillReport runFailoverDrill(const DrillOptions& options, const std::function<void()>& fault) {
    Record record(Clock::now() + options.limit);
    const int count = options.humanTables + options.aiTables;
    std::vector<std::unique_ptr<Table>> tables;
    for (int i = 0; i < count; ++i) {
        auto table = std::make_unique<Table>();
        table->againstAi = i >= options.humanTables;
        // Each player from an address of its own, as players are: the per-address limits stay
        // out of the way.
        for (int team = 1; team <= 2; ++team) {
            table->sources[team] = "127.0.1." + std::to_string(2 * i + team);
        }
        tables.push_back(std::move(table));
    }
    const auto playStarts = Clock::now();
    std::vector<std::thread> threads;
    threads.reserve(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        threads.emplace_back([&, i] { Player(*tables[i], record, options, i + 1).play(); });
    }
    const auto allHave = [&](auto count) {
        return std::all_of(tables.begin(), tables.end(),
                           [&](const auto& table) { return table->left || count(*table); });
    };
    if (record.waitFor([&] {
            return allHave([&](const Table& t) { return t.before >= options.movesBefore; });
        })) {
        // Timed from the fault command's end: the kill sent, the clean stop done, the packets
        // dropped.
        fault();
        record.faultStrikes();
        if (!record.waitFor([&] {
                return allHave([&](const Table& t) { return t.after >= options.movesAfter; });
            })) {
            record.problem("play did not go on after the fault within the drill's time");
        }
    } else {
        record.problem("play did not get going before the fault within the drill's time");
    }
    record.stop();
    for (auto& thread : threads) {
        thread.join();
    }
    DrillReport& report = record.report();
    report.playSeconds = std::chrono::duration<double>(Clock::now() - playStarts).count();
    try {
        PgConnection db(options.databaseUri);
        for (const auto& table : tables) {
            for (const Game& game : table->games) {
                check(game, db, report);
            }
        }
    } catch (const std::exception& failure) {
        report.problems.push_back(std::string("reading the stored games: ") + failure.what());
    }
    return report;
}

}  // namespace karvel::service::server::testing
