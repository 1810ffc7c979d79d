#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Display.h"
#include "EndOfInput.h"

namespace karvel::scripted {

// Thrown by the scripted display's exit() in place of ending the process.
struct ProgramExit {};

// The answers a scripted question gives, in turn. When they run out the user's input has
// ended, so every scripted session comes to an end.
template <typename T>
class Answers {
public:
    Answers& then(T answer) {
        steps.push_back([answer = std::move(answer)] { return answer; });
        return *this;
    }
    template <typename Failure>
    Answers& thenThrow(Failure failure) {
        steps.push_back([failure]() -> T { throw failure; });
        return *this;
    }
    T next() {
        if (steps.empty()) {
            throw EndOfInput();
        }
        const std::function<T()> step = std::move(steps.front());
        steps.pop_front();
        return step();
    }

private:
    std::deque<std::function<T()>> steps;
};

// A Display with canned answers that writes every call to the shared journal, one line each,
// boards as their 32-character text and squares as "(x,y)".
class ScriptedDisplay : public Display {
public:
    explicit ScriptedDisplay(std::vector<std::string>& journal) : journal(journal) {}

    Answers<std::optional<StartChoice>> gameStart;
    Answers<std::int32_t> aiLevel;
    Answers<std::int32_t> teamChoice;
    Answers<std::string> gameIdEntry;
    Answers<bool> again;
    Answers<std::optional<Position>> moveFrom;
    Answers<std::optional<Position>> moveTo;
    Answers<std::optional<Move>> followUp;
    std::deque<bool> leaves;
    Answers<ClaimAnswer> claims;
    int checksWhileOffered = 0;
    // The player thinks at every move question for this many pulses before answering.
    int pulsesPerQuestion = 0;
    Pulse pulse;
    // Told of every second the user spends at a wait or thinking (a pulse).
    std::function<void()> secondPassed = [] {};
    // Runs while an error is shown, for instance to end the input there.
    std::function<void()> whileErrorShown = [] {};
    GameEnd lastEnd;
    // The player presses "h" in every move question before answering it, and "a" at every
    // play-again question: journaled as "hint " and the line, then " at (x,y)" for a mark, and
    // as "analysis " and its turns' steps ("(2,2)->(0,0)", "pass") or "failed: " and why.
    bool asksForHints = false;
    bool asksForAnalysis = false;
    Teacher teacher;

    void displayError(const common::errors::Error& error) override;
    void displayGameId(const std::string& gameId) override;
    // "endGame", each "team:points", the grid, then " opponent left" when the opponent left;
    // the rest of the end is kept in lastEnd.
    void endGame(const Scores& scores, const Grid& grid, const GameEnd& end) override;
    [[noreturn]] void exit() override;
    std::int32_t getAiLevel() override;
    std::string getGameId() override;
    void refuseGameId(const std::string& reason) override;
    // Journaled as "getGameStart", then " resumable" when offered, then, when play broke off,
    // " after: " (connection lost), " still unreachable: " or " refused: " and the text.
    std::optional<StartChoice> getGameStart(const StartQuestion& question) override;
    std::int32_t getTeamChoice() override;
    void invite(const std::string& gameId) override;
    void attachTeacher(Teacher teacher) override;
    // "markLastTurn left [..] landed [..] taken [..]", or "markLastTurn none".
    void markLastTurn(const TurnSquares& turn) override;
    bool playAgain() override;
    std::optional<Move> requestFollowUpMove(std::int32_t team, const Position& from,
                                            const std::vector<Position>& moves) override;
    std::optional<Position> requestNextMoveFrom(std::int32_t team,
                                                const std::vector<Position>& positions) override;
    std::optional<Position> requestNextMoveTo(std::int32_t team,
                                              const std::vector<Position>& positions) override;
    void showBoard(std::int32_t currentPlayer, bool isMyTurn, std::int32_t state,
                   const Grid& grid) override;
    void showLastMove(std::int32_t team, const Move& move) override;
    void showMoveReceipt(bool reached) override;
    void attachPulse(Pulse pulse) override;
    void showShortCode(const std::string& code, const std::string& watchPage) override;
    void showWaitingForPlayer() override;
    // "waitForLeave N"; answers from `leaves`, false once they run out (the wait ends by itself).
    bool waitForLeave(std::int32_t seconds) override;
    // "showOpponentAbsence N" or "showOpponentAbsence none".
    void showOpponentAbsence(std::optional<std::int32_t> seconds) override;
    // "offerClaim N"; then asks `stillAway` as often as `checksWhileOffered` says, journaling
    // each answer ("stillAway N" or "stillAway none"), and answers from `claims`, WITHDRAWN as
    // soon as the offer no longer stands.
    ClaimAnswer offerClaim(std::int32_t seconds, const AbsenceCheck& stillAway) override;
    void showWatchedBoard(std::int32_t currentPlayer, std::int32_t state,
                          const Grid& grid) override;
    // "endWatchedGame", the scores, the grid, then " forfeited by T" and " abandoned" as they
    // apply; asks for the analysis when asksForAnalysis is set.
    void endWatchedGame(const Scores& scores, const Grid& grid, const GameEnd& end,
                        const std::function<AnalysisOutcome()>& analysis) override;

private:
    void askForHint(const std::optional<Position>& piece);
    void askForAnalysis();
    void askForAnalysis(const std::function<AnalysisOutcome()>& analysis);
    void think();

    std::vector<std::string>& journal;
    std::optional<Position> chosenPiece;
};

// "(x,y)" and "[(x,y) (x,y)]", the journal's forms of squares.
std::string squareText(const Position& p);
std::string squaresText(const std::vector<Position>& positions);

}  // namespace karvel::scripted
