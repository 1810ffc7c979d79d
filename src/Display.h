#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Board.h"
#include "Position.h"
#include "Pulse.h"
#include "StartChoice.h"
#include "TurnSquares.h"
#include "common/errors/Error.h"
#include "teaching/Teacher.h"

namespace karvel {

// One entry of the final scores.
struct TeamScore {
    std::int32_t team = 0;
    std::int32_t points = 0;
};
// Final scores in the order they are shown: team 2 first, then team 1.
using Scores = std::vector<TeamScore>;

// Why play broke off and the start question came back.
struct BrokenOff {
    enum class Why {
        // A request did not reach the service or got no answer from it.
        CONNECTION_LOST,
        // As above, on the first request after the user chose to resume.
        STILL_UNREACHABLE,
        // The service answered and refused the request.
        REFUSED,
    };
    Why why = Why::CONNECTION_LOST;
    // The failure's text; for a refusal, what the service refused.
    std::string text;
};

// One island of the final board: a group of a team's pieces that touches no piece of the other
// team, and what it scores.
struct ScoredIsland {
    std::int32_t team = 0;
    std::vector<Position> squares;
    std::int32_t points = 0;
};

// Why and how a game ended, for the result screen.
struct GameEnd {
    // The side to move when the game ended, which had no jump left; 0 when it ended otherwise.
    std::int32_t stuckTeam = 0;
    // The opponent left the game before it was over.
    bool opponentLeft = false;
    // The side that left the game, or was away on its turn so long that the other side claimed
    // the win; the other side wins whatever the islands say. 0 when the game was played out.
    std::int32_t forfeitedBy = 0;
    // forfeitedBy was away, rather than leaving.
    bool abandoned = false;
    // The side of the player whose result it is; 0 for someone who watched the game.
    std::int32_t team = 0;
    // Where the game can be looked at in a browser; "" when not known.
    std::string watchPage = "";
    // Team 2's islands first, then team 1's.
    std::vector<ScoredIsland> islands;
};

// The answer to the offer of claiming the win from an opponent who is away.
enum class ClaimAnswer {
    CLAIM,
    KEEP_WAITING,
    // The offer no longer stands: the opponent came back, or the game went on or ended.
    WITHDRAWN,
};

// Asked once a second while the claim is offered: for how many seconds the opponent has been
// away now, or none when the offer no longer stands.
using AbsenceCheck = std::function<std::optional<std::int32_t>()>;

// What the start question depends on, as the controller knows it.
struct StartQuestion {
    // A game is held that was set up and has not ended: it can be resumed.
    bool resumable = false;
    // Why the question comes, when a failed request broke off play.
    std::optional<BrokenOff> brokenOff;
};

// Thrown by requestNextMoveTo when the user goes back to choose another piece; nothing has been
// sent, and the piece question comes again.
struct ChooseAnotherPiece {};

// Everything the controller asks the user or shows. Any operation that waits for the user may
// throw error::EndGameInterrupt (the user leaves) or EndOfInput (input ended).
class Display {
public:
    virtual ~Display() = default;

    virtual void displayError(const common::errors::Error& error) = 0;
    virtual void displayGameId(const std::string& gameId) = 0;
    // The final board with its islands marked, why the game ended, the scores and the islands.
    virtual void endGame(const Scores& scores, const Grid& grid, const GameEnd& end) = 0;
    // Leaves the interface tidily and ends the process with status 0. A test double may throw
    // instead of ending the process; it must never simply return.
    [[noreturn]] virtual void exit() = 0;
    virtual std::int32_t getAiLevel() = 0;
    virtual std::string getGameId() = 0;
    // The service refused to let the user join the game of the id last given, in `reason`: the
    // next getGameId asks again with that id still on the line and the reason under it.
    virtual void refuseGameId(const std::string& reason) = 0;
    // RESUME only when the question offers it.
    virtual std::optional<StartChoice> getGameStart(const StartQuestion& question) = 0;
    virtual std::int32_t getTeamChoice() = 0;
    virtual void invite(const std::string& gameId) = 0;
    // Where hints (in move questions) and the analysis (at the play-again question) come from,
    // from now on.
    virtual void attachTeacher(Teacher teacher) = 0;
    // The opponent's turn that led to the boards shown from now on, marked on them until the
    // next call; an empty one takes the marks away.
    virtual void markLastTurn(const TurnSquares& turn) = 0;
    virtual bool playAgain() = 0;
    // A Move from `from` to one of `moves`, or none when the user ends the turn.
    virtual std::optional<Move> requestFollowUpMove(std::int32_t team, const Position& from,
                                                    const std::vector<Position>& moves) = 0;
    // One of the offered positions; none only when nothing could be chosen.
    virtual std::optional<Position> requestNextMoveFrom(std::int32_t team,
                                                        const std::vector<Position>& positions) = 0;
    virtual std::optional<Position> requestNextMoveTo(std::int32_t team,
                                                      const std::vector<Position>& positions) = 0;
    virtual void showBoard(std::int32_t currentPlayer, bool isMyTurn, std::int32_t state,
                           const Grid& grid) = 0;
    virtual void showLastMove(std::int32_t team, const Move& move) = 0;
    // After a resume: whether the user's last move, sent before play broke off, reached the
    // service.
    virtual void showMoveReceipt(bool reached) = 0;

    // Games between two people.
    // What the controller does, from now on, while the user thinks at any question.
    virtual void attachPulse(Pulse pulse) = 0;
    // Under the join code of a game just created: its short code and its watch page.
    virtual void showShortCode(const std::string& code, const std::string& watchPage) = 0;
    // The creator waits for the second player and may cancel the game (waitForLeave).
    virtual void showWaitingForPlayer() = 0;
    // Waits `seconds` for the user to leave with Esc, "r" showing the rules meanwhile; gives
    // whether the user left.
    virtual bool waitForLeave(std::int32_t seconds) = 0;
    // On the opponent's turn: for how many seconds the opponent has not been heard of; none once
    // they are back.
    virtual void showOpponentAbsence(std::optional<std::int32_t> seconds) = 0;
    // Offers to claim the win from the opponent, away for `seconds`, or to keep waiting;
    // `stillAway` is asked once a second while the offer waits for an answer.
    virtual ClaimAnswer offerClaim(std::int32_t seconds, const AbsenceCheck& stillAway) = 0;

    // Watching a game.
    // The watched game's board, with whose turn it is (state as for showBoard). Esc stops
    // watching (waitForLeave).
    virtual void showWatchedBoard(std::int32_t currentPlayer, std::int32_t state,
                                  const Grid& grid) = 0;
    // The watched game's result; `analysis` gives its analysis when the user asks for it.
    virtual void endWatchedGame(const Scores& scores, const Grid& grid, const GameEnd& end,
                                const std::function<AnalysisOutcome()>& analysis) = 0;
};

}  // namespace karvel
