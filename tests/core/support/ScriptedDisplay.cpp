/*
 * Plays the display side of a game for tests. Each call appends one line to the shared journal and
 * answers from the scripted answers set up for it, so a test can compare the whole exchange in
 * order. A move question first runs think(), which journals pulses, advances time through
 * secondPassed and beats the attached Pulse. It then asks the attached Teacher for a hint when
 * asksForHints is set, and finally gives the scripted answer. chosenPiece links the piece question
 * to the landing question that follows, lastEnd keeps the last game end seen, and exit() throws
 * ProgramExit so the play loop unwinds back to the test.
 */
#include "support/ScriptedDisplay.h"

#include "common/text/Concat.h"

namespace karvel::scripted {

namespace {

// Goes through Board::toString so grids are journaled in the board's own text form.
std::string gridText(const Grid& grid) {
    Board board;
    board.board = grid;
    return board.toString();
}

std::string flagText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

// For example, Position {2, 0} becomes "(2,0)".
std::string squareText(const Position& p) {
    return common::text::concat("(", std::to_string(p.x), ",", std::to_string(p.y), ")");
}

std::string squaresText(const std::vector<Position>& positions) {
    std::string text = "[";
    for (const Position& p : positions) {
        // text is just "[" until the first square is added, so only later squares get a leading
        // blank. {(1,1),(3,1)} gives "[(1,1) (3,1)]", and no squares give "[]".
        text += text.size() > 1 ? " " : "";
        text += squareText(p);
    }
    return text + "]";
}

void ScriptedDisplay::displayError(const common::errors::Error& error) {
    journal.push_back("displayError " + error.type + ": " + error.message);
    // This runs after the line is written, so the journal already shows the error whatever
    // whileErrorShown does.
    whileErrorShown();
}

void ScriptedDisplay::displayGameId(const std::string& gameId) {
    journal.push_back("displayGameId " + gameId);
}

// Writes, for example, "endGame 1:3 2:1 <grid> opponent left". The forfeiting team is named only
// when the game was abandoned, and end is kept in lastEnd.
void ScriptedDisplay::endGame(const Scores& scores, const Grid& grid, const GameEnd& end) {
    std::string entry = "endGame";
    for (const TeamScore& score : scores) {
        entry += common::text::concat(" ", std::to_string(score.team), ":",
                                      std::to_string(score.points));
    }
    entry += common::text::concat(" ", gridText(grid));
    if (end.opponentLeft) {
        entry += " opponent left";
    }
    if (end.abandoned) {
        entry += common::text::concat(" abandoned by ", std::to_string(end.forfeitedBy));
    }
    journal.push_back(entry);
    lastEnd = end;
}

void ScriptedDisplay::exit() {
    journal.push_back("exit");
    throw ProgramExit{};
}

std::int32_t ScriptedDisplay::getAiLevel() {
    journal.push_back("getAiLevel");
    return aiLevel.next();
}

std::string ScriptedDisplay::getGameId() {
    journal.push_back("getGameId");
    return gameIdEntry.next();
}

void ScriptedDisplay::refuseGameId(const std::string& reason) {
    journal.push_back("refuseGameId " + reason);
}

// A resumable question broken off by CONNECTION_LOST with the text "Failed to connect on
// scripted:443" gives exactly kStartAfterRepliesRanOut.
std::optional<StartChoice> ScriptedDisplay::getGameStart(const StartQuestion& question) {
    std::string entry = "getGameStart";
    if (question.resumable) {
        entry += " resumable";
    }
    if (question.brokenOff) {
        switch (question.brokenOff->why) {
            case BrokenOff::Why::CONNECTION_LOST:
                entry += " after: ";
                break;
            case BrokenOff::Why::STILL_UNREACHABLE:
                entry += " still unreachable: ";
                break;
            case BrokenOff::Why::REFUSED:
                entry += " refused: ";
                break;
        }
        entry += question.brokenOff->text;
    }
    journal.push_back(entry);
    return gameStart.next();
}

std::int32_t ScriptedDisplay::getTeamChoice() {
    journal.push_back("getTeamChoice");
    return teamChoice.next();
}

void ScriptedDisplay::invite(const std::string& gameId) {
    journal.push_back("invite " + gameId);
}

void ScriptedDisplay::attachTeacher(Teacher teacher) {
    this->teacher = std::move(teacher);
}

// Called with the piece in question, or with nullopt when no piece is chosen yet. The mark, if
// any, is added as " at (x,y)".
void ScriptedDisplay::askForHint(const std::optional<Position>& piece) {
    if (asksForHints) {
        const HintLine line = teacher.hint(piece);
        journal.push_back("hint " + line.text + (line.mark ? " at " + squareText(*line.mark) : ""));
    }
}

void ScriptedDisplay::askForAnalysis() {
    askForAnalysis(teacher.analysis);
}

// The analysis runs only when asksForAnalysis is set. A result without an analysis is journaled
// with its failure text; otherwise one line lists every step of every turn in order.
void ScriptedDisplay::askForAnalysis(const std::function<AnalysisOutcome()>& analysis) {
    if (!asksForAnalysis) {
        return;
    }
    const AnalysisOutcome outcome = analysis();
    if (!outcome.analysis) {
        journal.push_back("analysis failed: " + outcome.failure);
        return;
    }
    std::string entry = "analysis";
    for (const AnalysedTurn& turn : outcome.analysis->turns) {
        for (const GameStep& step : turn.steps) {
            // isPass() is checked first, so jump is dereferenced only for real jumps.
            entry += step.isPass() ? std::string(" pass")
                                   : common::text::concat(" ", squareText(step.jump->from), "->",
                                                          squareText(step.jump->to));
        }
    }
    journal.push_back(entry);
}

void ScriptedDisplay::markLastTurn(const TurnSquares& turn) {
    // An empty turn is journaled as "markLastTurn none" rather than as three empty lists.
    journal.push_back(turn.empty()
                          ? "markLastTurn none"
                          : "markLastTurn left " + squaresText(turn.left) + " landed " +
                                squaresText(turn.landed) + " taken " + squaresText(turn.taken));
}

bool ScriptedDisplay::playAgain() {
    journal.push_back("playAgain");
    // The analysis line, if any, comes after "playAgain" and before the answer is taken.
    askForAnalysis();
    return again.next();
}

std::optional<Move> ScriptedDisplay::requestFollowUpMove(std::int32_t team, const Position& from,
                                                         const std::vector<Position>& moves) {
    journal.push_back("requestFollowUpMove " + std::to_string(team) + " " + squareText(from) + " " +
                      squaresText(moves));
    // A move question runs in this order: its line, the pulses, the hint for the square it jumps
    // from, then the answer.
    think();
    askForHint(from);
    return followUp.next();
}

std::optional<Position> ScriptedDisplay::requestNextMoveFrom(
    std::int32_t team, const std::vector<Position>& positions) {
    journal.push_back("requestNextMoveFrom " + std::to_string(team) + " " + squaresText(positions));
    think();
    askForHint(std::nullopt);
    // Kept so the landing question's hint is about the same piece; a nullopt answer clears it.
    chosenPiece = moveFrom.next();
    return chosenPiece;
}

std::optional<Position> ScriptedDisplay::requestNextMoveTo(std::int32_t team,
                                                           const std::vector<Position>& positions) {
    journal.push_back("requestNextMoveTo " + std::to_string(team) + " " + squaresText(positions));
    think();
    askForHint(chosenPiece);
    return moveTo.next();
}

void ScriptedDisplay::showBoard(std::int32_t currentPlayer, bool isMyTurn, std::int32_t state,
                                const Grid& grid) {
    journal.push_back("showBoard " + std::to_string(currentPlayer) + " " + flagText(isMyTurn) +
                      " " + std::to_string(state) + " " + gridText(grid));
}

void ScriptedDisplay::showLastMove(std::int32_t team, const Move& move) {
    journal.push_back("showLastMove " + std::to_string(team) + " " + squareText(move.from) + "->" +
                      squareText(move.to));
}

void ScriptedDisplay::showMoveReceipt(bool reached) {
    journal.push_back(reached ? "showMoveReceipt reached" : "showMoveReceipt not reached");
}

void ScriptedDisplay::think() {
    // With pulsesPerQuestion at 0, a question neither pulses nor lets time pass.
    for (int i = 0; i < pulsesPerQuestion; ++i) {
        journal.push_back("pulse");
        secondPassed();
        pulse.beat();
    }
}

void ScriptedDisplay::attachPulse(Pulse pulse) {
    this->pulse = std::move(pulse);
}

void ScriptedDisplay::showShortCode(const std::string& code, const std::string& watchPage) {
    journal.push_back("showShortCode " + code + " " + watchPage);
}

void ScriptedDisplay::showWaitingForPlayer() {
    journal.push_back("showWaitingForPlayer");
}

bool ScriptedDisplay::waitForLeave(std::int32_t seconds) {
    journal.push_back("waitForLeave " + std::to_string(seconds));
    // There is one secondPassed per second waited, so a running clock advances by the full wait.
    for (int i = 0; i < seconds; ++i) {
        secondPassed();
    }
    // Once the scripted leaves run out, every later wait answers false.
    if (leaves.empty()) {
        return false;
    }
    const bool left = leaves.front();
    leaves.pop_front();
    return left;
}

void ScriptedDisplay::showOpponentAbsence(std::optional<std::int32_t> seconds) {
    journal.push_back("showOpponentAbsence " + (seconds ? std::to_string(*seconds) : "none"));
}

ClaimAnswer ScriptedDisplay::offerClaim(std::int32_t seconds, const AbsenceCheck& stillAway) {
    journal.push_back("offerClaim " + std::to_string(seconds));
    // Makes up to checksWhileOffered checks, each after one second. The first nullopt from
    // stillAway withdraws the offer before any scripted claim answer is used.
    for (int i = 0; i < checksWhileOffered; ++i) {
        secondPassed();
        const std::optional<std::int32_t> away = stillAway();
        journal.push_back("stillAway " + (away ? std::to_string(*away) : "none"));
        if (!away) {
            return ClaimAnswer::WITHDRAWN;
        }
    }
    return claims.next();
}

void ScriptedDisplay::showWatchedBoard(std::int32_t currentPlayer, std::int32_t state,
                                       const Grid& grid) {
    journal.push_back("showWatchedBoard " + std::to_string(currentPlayer) + " " +
                      std::to_string(state) + " " + gridText(grid));
}

void ScriptedDisplay::endWatchedGame(const Scores& scores, const Grid& grid, const GameEnd& end,
                                     const std::function<AnalysisOutcome()>& analysis) {
    std::string entry = "endWatchedGame";
    for (const TeamScore& score : scores) {
        entry += common::text::concat(" ", std::to_string(score.team), ":",
                                      std::to_string(score.points));
    }
    entry += common::text::concat(" ", gridText(grid));
    // Unlike endGame, this names a forfeit whenever forfeitedBy is nonzero, whether or not the
    // game was abandoned.
    if (end.forfeitedBy != 0) {
        entry += " forfeited by " + std::to_string(end.forfeitedBy);
    }
    if (end.abandoned) {
        entry += " abandoned";
    }
    journal.push_back(entry);
    lastEnd = end;
    // Uses the analysis passed in, not the attached teacher's.
    askForAnalysis(analysis);
}

}  // namespace karvel::scripted
