#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AbsentOpponent.h"
#include "Board.h"
#include "Display.h"
#include "GameWatcher.h"
#include "Position.h"
#include "Presence.h"
#include "ProcessHooks.h"
#include "TurnSquares.h"
#include "server/Api.h"
#include "server/GameRecord.h"

namespace karvel {

// The controller: asks how to play, sets up a game on the service, then polls it once a second,
// asking the user for moves on their turn and the service for the AI's moves on its turn.
class GameManager {
public:
    // Checks the service at once; when it does not answer, shows "Service not available" and
    // ends the program through display.exit().
    GameManager(server::Api& api, Display& display, ProcessHooks hooks = ProcessHooks::real());

    // Play loop; ends the program through display.exit()
    void run();
    void start();
    void resetGame();
    void exit();
    std::int32_t opposingTeam() const;
    // A game is held that was set up and has not ended, so the start question offers RESUME.
    bool canResume() const;

    // Setting up a game
    void create(std::int32_t team);
    void join(const std::string& gameId);
    // join, asking for the id again for as long as the service refuses it.
    void joinUntilAccepted(std::string typed);
    void joinAi();

    // Turn cycle
    void check();
    void getMove(const Board& board);
    void getFollowUpMove(const Board& board);
    void move(const Move& move);
    void getAiMove();

    // Perfect play's advice, for the display to ask for
    HintLine hintFor(const std::optional<Position>& piece);
    AnalysisOutcome analyseGame();

    // State of the current game
    std::int32_t aiLevel = 0;
    bool aiMode = false;
    std::int32_t currentPlayer = 0;
    std::optional<Position> lastPosition;
    bool needUpdate = false;
    std::optional<std::string> playerId;
    bool isPlaying = false;
    std::optional<std::string> gameId;
    std::int32_t team = 0;

private:
    // A move sent whose reply never came: the service may have applied it or not.
    struct UnconfirmedMove {
        Move move;
        std::optional<std::string> boardBefore;
    };

    void handleFailure(const std::exception_ptr& failure);
    // The pause after a poll: the creator of a game still waiting for its second player may
    // cancel it meanwhile.
    void pauseAfterPoll();
    // The creator cancelled the game before anybody joined: the service is told, and the start
    // question comes back.
    void cancelWaitingGame();
    // The user leaves with Esc: a human opponent of a game held is told, briefly.
    void leaveHumanGame();
    // A new game is being set up: the one held can no longer be resumed.
    void leaveHeldGame();
    // Settles a move whose reply never came by the board of a poll; gives whether the service
    // received it, or none when no move was waiting.
    std::optional<bool> confirmMove(const Board& board);
    // Whether the question about `piece` (none: which piece to move) offers `square` on the board
    // shown.
    bool isOffered(const Position& square, const std::optional<Position>& piece) const;
    void showRejection(const server::GameRecord& rejection);
    // Where the game held can be watched: by its short code when known, else by its id.
    std::string watchPage() const;
    void showReplyBoard(const server::GameRecord& reply, const Board& board);
    void drawBoard(std::int32_t player, bool isMyTurn, std::int32_t state, const Board& board);
    void trace(const std::exception_ptr& failure);

    server::Api& api;
    Display& display;
    ProcessHooks hooks;
    // Text of the board the display shows now: a poll redraws whenever the service's board
    // differs, even when a whole turn of the opponent fell between two polls.
    std::optional<std::string> drawnBoard;
    // False from the moment a new game is being set up until it is, and once a game has ended.
    bool resumable = false;
    // Why the start question comes again, until it is asked.
    std::optional<BrokenOff> brokenOff;
    // The user chose to resume and no reply has come since: a failure now means the service is
    // still out of reach.
    bool resumeUnanswered = false;
    // After a resume, the first poll tells the user whether the last move reached the service.
    bool receiptDue = false;
    // The user has had a move accepted in the game held.
    bool movedThisGame = false;
    std::optional<UnconfirmedMove> unconfirmedMove;
    // The board the opponent's turn started from: the opening of a new game, the board of the
    // user's last accepted move, or the first board drawn after a resume.
    std::optional<std::string> turnStart;
    // A resumed human game may still wait for its second player: its join code is then shown
    // again, since the start question has taken the place of the first one.
    bool inviteAgain = false;
    TurnSquares markedTurn;
    // The short code of the game held, when it was created here or joined by it.
    std::optional<std::string> shortCode;
    // The last poll found the game held waiting for its second player.
    bool waitingForPlayer = false;
    // Set-up or play ended without a game to play on (the wait was cancelled, watching ended):
    // the start question comes next rather than the play-again question.
    bool backToStart = false;
    Presence presence;
    AbsentOpponent absentOpponent;
    GameWatcher watcher;
};

}  // namespace karvel
