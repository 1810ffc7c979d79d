#include "GameRows.h"

#include <array>

namespace karvel::service::server {
namespace {

// The columns written, in parameter order: every column but the id, then the id.
constexpr std::array<const char*, 11> kWrittenColumns = {
    "player_one", "player_two", "ai_team", "board",      "state", "current_player",
    "chain_x",    "chain_y",    "version", "touched_at", "id"};

std::string parameter(char prefix, std::size_t index) {
    std::string text(1, prefix);
    text += std::to_string(index + 1);
    return text;
}

}  // namespace

std::string insertGameSql(char prefix) {
    std::string columns;
    std::string values;
    for (std::size_t i = 0; i < kWrittenColumns.size(); ++i) {
        if (i > 0) {
            columns += ", ";
            values += ", ";
        }
        columns += kWrittenColumns[i];
        values += parameter(prefix, i);
    }
    return "INSERT INTO games (" + columns + ") VALUES (" + values + ")";
}

std::string updateGameSql(char prefix) {
    const std::size_t id = kWrittenColumns.size() - 1;
    std::string sql = "UPDATE games SET ";
    for (std::size_t i = 0; i < id; ++i) {
        if (i > 0) {
            sql += ", ";
        }
        sql += kWrittenColumns[i];
        sql += " = ";
        sql += parameter(prefix, i);
    }
    sql += " WHERE id = ";
    sql += parameter(prefix, id);
    return sql;
}

std::vector<ColumnValue> gameParameters(const GameRecord& game, std::int64_t now) {
    const auto chain = [&](std::int32_t Position::*axis) -> ColumnValue {
        return game.chainFrom ? ColumnValue(std::int64_t{(*game.chainFrom).*axis}) : ColumnValue();
    };
    return {game.playerOne,
            game.playerTwo,
            std::int64_t{game.aiTeam},
            game.board,
            static_cast<std::int64_t>(game.state),
            std::int64_t{game.currentPlayer},
            chain(&Position::x),
            chain(&Position::y),
            game.version,
            now,
            game.id};
}

void addCount(GameCounts& counts, std::int64_t state, std::int64_t count) {
    if (state >= 0 && state < static_cast<std::int64_t>(counts.size())) {
        counts[static_cast<std::size_t>(state)] = count;
    }
}

Outcome readChangeWrite(const ChangeSteps& steps, const GameChange& change, GameRecord& after) {
    std::optional<GameRecord> game = steps.read();
    Outcome refusal = game ? change(*game) : Outcome(noSuchGame());
    if (refusal) {
        steps.rollback();
        return refusal;
    }
    steps.write(*game);
    steps.commit();
    after = std::move(*game);
    return std::nullopt;
}

}  // namespace karvel::service::server
