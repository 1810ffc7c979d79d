/*
 * Builds the SQL text and bind values that both back ends use for the games table, and turns a
 * game's steps into a space-separated text and back. insertGameSql and updateGameSql both walk
 * kWrittenColumns, so their parameter numbers follow the order in which gameParameters lists its
 * values. readChangeWrite runs the read, change, write and commit a store supplies, inside a
 * transaction the store has already begun.
 */
#include "GameRows.h"

#include <array>
#include <sstream>
#include <stdexcept>

namespace karvel::service::server {
namespace {

// The columns written, in parameter order: every column but the id, then the id.
constexpr std::array<const char*, 17> kWrittenColumns = {
    "player_one", "player_two", "ai_team",        "board",      "state",     "current_player",
    "chain_x",    "chain_y",    "version",        "history",    "left_team", "code",
    "heard_one",  "heard_two",  "abandoned_team", "touched_at", "id"};

// Numbers start at 1, so index 0 with prefix '$' gives "$1" and index 16 gives "$17".
std::string parameter(char prefix, std::size_t index) {
    std::string text(1, prefix);
    text += std::to_string(index + 1);
    return text;
}

}  // namespace

std::string historyText(const std::vector<engine::Step>& steps) {
    std::string text;
    for (const engine::Step& step : steps) {
        if (!text.empty()) {
            text += ' ';
        }
        // Each step is its team, a colon, then 'p' or a jump; a pass by team 2 then a jump by team
        // 1 from (2,5) to (4,3) gives "2:p 1:2,5>4,3".
        text += std::to_string(step.team) + ':';
        if (step.isPass()) {
            text += 'p';
        } else {
            const Move& jump = *step.jump;
            text += std::to_string(jump.from.x) + ',' + std::to_string(jump.from.y) + '>' +
                    std::to_string(jump.to.x) + ',' + std::to_string(jump.to.y);
        }
    }
    return text;
}

std::vector<engine::Step> historyFromText(const std::string& text) {
    std::vector<engine::Step> steps;
    std::istringstream words(text);
    std::string word;
    // Each word is parsed on its own stream, so trailing characters are caught by the end-of-input
    // peek rather than spilling into the next step.
    while (words >> word) {
        std::istringstream in(word);
        Piece team = 0;
        char colon = 0;
        in >> team >> colon;
        // A pass must be exactly "team:p"; anything after the p falls through to the throw.
        if (in && colon == ':' && in.peek() == 'p') {
            in.get();
            if (in.peek() == std::char_traits<char>::eof()) {
                steps.push_back(engine::Step::passOf(team));
                continue;
            }
        } else if (in && colon == ':') {
            Move jump{};
            char comma = 0;
            char arrow = 0;
            char secondComma = 0;
            in >> jump.from.x >> comma >> jump.from.y >> arrow >> jump.to.x >> secondComma >>
                jump.to.y;
            if (in && comma == ',' && arrow == '>' && secondComma == ',' &&
                in.peek() == std::char_traits<char>::eof()) {
                steps.push_back(engine::Step::jumpOf(team, jump));
                continue;
            }
        }
        // A word that matches neither form stops the whole read; an empty text gives no steps.
        throw std::runtime_error("a stored game history holds the unreadable step " + word);
    }
    return steps;
}

std::string insertGameSql(char prefix) {
    std::string columns;
    std::string values;
    // With 17 columns this binds parameters 1 to 17, the id last, matching the order of
    // gameParameters.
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
    // The id is the last column, so SET binds parameters 1 to 16 and WHERE binds 17: the same list
    // gameParameters gives for an insert.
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

std::string heardSql(Piece team, char prefix) {
    // Any team other than 1 writes heard_two.
    const std::string column = team == 1 ? "heard_one" : "heard_two";
    const std::string time = parameter(prefix, 0);
    // The CASE keeps the stored time unless it is older than the new one, so a late or repeated
    // report never moves it back.
    return "UPDATE games SET " + column + " = CASE WHEN " + column + " < " + time + " THEN " +
           time + " ELSE " + column + " END WHERE id = " + parameter(prefix, 1);
}

std::vector<ColumnValue> gameParameters(const GameRecord& game, std::int64_t now) {
    // Both chain columns are NULL when there is no chain position; gameFromRow sets chainFrom only
    // when neither is NULL.
    const auto chain = [&](std::int32_t Position::*axis) -> ColumnValue {
        return game.chainFrom ? ColumnValue(std::int64_t{(*game.chainFrom).*axis}) : ColumnValue();
    };
    // An absent history and an empty code bind NULL rather than an empty text.
    return {game.playerOne,
            game.playerTwo,
            std::int64_t{game.aiTeam},
            game.board,
            static_cast<std::int64_t>(game.state),
            std::int64_t{game.currentPlayer},
            chain(&Position::x),
            chain(&Position::y),
            game.version,
            game.history ? ColumnValue(historyText(*game.history)) : ColumnValue(),
            std::int64_t{game.leftTeam},
            game.code.empty() ? ColumnValue() : ColumnValue(game.code),
            game.heardOne,
            game.heardTwo,
            std::int64_t{game.abandonedTeam},
            now,
            game.id};
}

void addCount(GameCounts& counts, std::int64_t state, std::int64_t count) {
    // A state outside the array is dropped; a state with no row keeps whatever value counts
    // already held.
    if (state >= 0 && state < static_cast<std::int64_t>(counts.size())) {
        counts[static_cast<std::size_t>(state)] = count;
    }
}

Outcome readChangeWrite(const ChangeSteps& steps, const GameChange& change, GameRecord& after) {
    std::optional<GameRecord> game = steps.read();
    // A missing game becomes the noSuchGame() refusal, so it takes the same rollback path as a
    // change that refuses.
    Outcome refusal = game ? change(*game) : Outcome(noSuchGame());
    if (refusal) {
        steps.rollback();
        return refusal;
    }
    // after is assigned only once commit returns; if write or commit throws, after is left as it
    // was.
    steps.write(*game);
    steps.commit();
    after = std::move(*game);
    return std::nullopt;
}

}  // namespace karvel::service::server
