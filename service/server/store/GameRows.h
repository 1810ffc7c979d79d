#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "GameRecord.h"
#include "GameStore.h"

namespace karvel::service::server {

// The games table as both back ends read and write it: one column list, one parameter order,
// one row mapping and one read-change-write, so that the two cannot drift apart.

// The columns a game is read from, in the order gameFromRow takes them.
inline constexpr const char* kGameColumns =
    "id, player_one, player_two, ai_team, board, state, current_player, chain_x, chain_y, version, "
    "history, left_team, code, heard_one, heard_two, abandoned_team";

// An INSERT and an UPDATE of one game, their parameters numbered in the order of
// gameParameters, each written as `prefix` and its number (?1 for SQLite, $1 for PostgreSQL).
std::string insertGameSql(char prefix);
std::string updateGameSql(char prefix);

// The steps of a game as kept in its history column, "team:x,y>x,y" for a jump and "team:p" for a
// pass, separated by spaces; and back. Throws std::runtime_error on a text it cannot read.
std::string historyText(const std::vector<engine::Step>& steps);
std::vector<engine::Step> historyFromText(const std::string& text);

// A value to bind: null, an integer or a text.
using ColumnValue = std::variant<std::monostate, std::int64_t, std::string>;
// Every column but the id, then the time of the change (`now`), then the id. A game without a
// code writes NULL, which the unique index on codes lets many games share.
std::vector<ColumnValue> gameParameters(const GameRecord& game, std::int64_t now);

// A game from a row read with kGameColumns, through `row.text(i)`, `row.integer(i)` and
// `row.isNull(i)` for column i.
template <class Row>
GameRecord gameFromRow(const Row& row) {
    GameRecord game;
    game.id = row.text(0);
    game.playerOne = row.text(1);
    game.playerTwo = row.text(2);
    game.aiTeam = static_cast<Piece>(row.integer(3));
    game.board = row.text(4);
    game.state = static_cast<GamePhase>(row.integer(5));
    game.currentPlayer = static_cast<Piece>(row.integer(6));
    if (!row.isNull(7) && !row.isNull(8)) {
        game.chainFrom = Position{static_cast<std::int32_t>(row.integer(7)),
                                  static_cast<std::int32_t>(row.integer(8))};
    }
    game.version = row.integer(9);
    if (!row.isNull(10)) {
        game.history = historyFromText(row.text(10));
    }
    game.leftTeam = static_cast<Piece>(row.integer(11));
    if (!row.isNull(12)) {
        game.code = row.text(12);
    }
    game.heardOne = row.integer(13);
    game.heardTwo = row.integer(14);
    game.abandonedTeam = static_cast<Piece>(row.integer(15));
    return game;
}

// The statement that records a seat's time heard from, never moving it back: its parameters
// are the time, then the game id.
std::string heardSql(Piece team, char prefix);

// Adds one row of "SELECT state, count(*) ... GROUP BY state"; a state this service does not
// know is left out.
void addCount(GameCounts& counts, std::int64_t state, std::int64_t count);

// The steps of one change in a transaction the store has begun.
struct ChangeSteps {
    std::function<std::optional<GameRecord>()> read;  // the game, held for the change
    std::function<void(const GameRecord&)> write;
    std::function<void()> commit;
    std::function<void()> rollback;
};

// Reads the game, lets `change` alter it and writes it back; nothing is written when the change
// refuses, and noSuchGame() when there is no game.
Outcome readChangeWrite(const ChangeSteps& steps, const GameChange& change, GameRecord& after);

}  // namespace karvel::service::server
