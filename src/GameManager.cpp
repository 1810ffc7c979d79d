#include "GameManager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <ostream>
#include <string_view>
#include <utility>

#include "EndOfInput.h"
#include "FailureText.h"
#include "GameEnding.h"
#include "GameLookup.h"
#include "error/ApiError.h"
#include "error/EndGameInterrupt.h"
#include "error/GameManagerError.h"
#include "server/PollRetry.h"
#include "teaching/HintAdvice.h"

namespace karvel {

namespace {

using common::serializer::object::JsonValue;
using server::GameRecord;

// The diagnostic line names this file and a fixed line number, whatever the line really is.
constexpr int kTraceLine = 264;

constexpr std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Short enough that nobody notices it on the way out.
constexpr std::chrono::milliseconds kLeaveTimeLimit{800};

constexpr std::int32_t kStateWaiting = 0;
constexpr std::int32_t kStateInPlay = 1;
constexpr std::int32_t kStateEnded = 2;

// How often a question that waits for the user lets the controller tell the service that the
// user is still there.
constexpr std::chrono::seconds kPulseEvery{1};

JsonValue pointOf(const Position& position) {
    const Point point = Position::toPoint(position);
    JsonValue record;
    record["x"] = point.x;
    record["y"] = point.y;
    return record;
}

JsonValue idOrNull(const std::optional<std::string>& id) {
    return id ? JsonValue(*id) : JsonValue(nullptr);
}

}  // namespace

GameManager::GameManager(server::Api& api, Display& display, ProcessHooks hooks)
    : api(api),
      display(display),
      hooks(std::move(hooks)),
      presence(api, this->hooks.now),
      absentOpponent(api, display, presence),
      watcher(api, display) {
    isPlaying = false;
    needUpdate = false;
    resetGame();
    this->display.attachTeacher(Teacher{
        [this](const std::optional<Position>& piece) { return hintFor(piece); },
        [this] { return analyseGame(); },
        [this] { return aiMode; },
    });
    this->display.attachPulse(Pulse{kPulseEvery, [this] { presence.beat(); }});
    bool available = false;
    this->api.checkStatus([&available](bool answered) { available = answered; });
    if (!available) {
        try {
            this->display.displayError(error::GameManagerError());
        } catch (const EndOfInput&) {
            // Nobody is left to press the key: leave as the key would.
        }
        this->display.exit();
    }
}

void GameManager::run() {
    bool playing = true;
    while (playing) {
        try {
            start();
            if (std::exchange(backToStart, false)) {
                continue;
            }
            while (isPlaying) {
                server::pollPatiently([this] { check(); }, hooks.sleep);
                pauseAfterPoll();
            }
            if (std::exchange(backToStart, false)) {
                continue;
            }
            playing = display.playAgain();
        } catch (const error::EndGameInterrupt&) {
            leaveHumanGame();
            exit();
        } catch (const common::errors::Error& error) {
            display.displayError(error);
        } catch (const EndOfInput&) {
            exit();
        } catch (...) {
            handleFailure(std::current_exception());
        }
    }
    exit();
}

void GameManager::handleFailure(const std::exception_ptr& failure) {
    trace(failure);
    if (!isFailedRequest(failure)) {
        return;
    }
    if (std::optional<std::string> refusal = refusalText(failure)) {
        brokenOff = BrokenOff{BrokenOff::Why::REFUSED, std::move(*refusal)};
    } else {
        brokenOff = BrokenOff{
            resumeUnanswered ? BrokenOff::Why::STILL_UNREACHABLE : BrokenOff::Why::CONNECTION_LOST,
            failureText(failure)};
    }
}

void GameManager::pauseAfterPoll() {
    presence.beat();
    if (!waitingForPlayer || !isPlaying) {
        hooks.sleep(1);
        return;
    }
    if (display.waitForLeave(1)) {
        cancelWaitingGame();
    }
}

void GameManager::cancelWaitingGame() {
    // Ended on the service, so that a later join is refused with a reason.
    leaveHumanGame();
    presence.stop();
    waitingForPlayer = false;
    isPlaying = false;
    resumable = false;
    backToStart = true;
}

void GameManager::start() {
    StartQuestion question{canResume(), std::move(brokenOff)};
    brokenOff.reset();
    const std::optional<StartChoice> choice = display.getGameStart(question);
    // The questions of a new game come before any field changes, so that leaving them (Esc at
    // the difficulty) keeps the game held as it was, ready to be resumed.
    if (choice == StartChoice::AI) {
        const std::int32_t level = display.getAiLevel();
        const std::int32_t side = display.getTeamChoice();
        aiMode = true;
        aiLevel = level;
        leaveHeldGame();
        create(side);
    } else if (choice == StartChoice::CREATE) {
        const std::int32_t side = display.getTeamChoice();
        aiMode = false;
        leaveHeldGame();
        create(side);
    } else if (choice == StartChoice::JOIN) {
        const std::string typed = display.getGameId();
        aiMode = false;
        leaveHeldGame();
        joinUntilAccepted(typed);
        needUpdate = true;
    } else if (choice == StartChoice::WATCH) {
        // Someone else's game: the one held stays as it is, ready to be resumed. The watcher
        // takes the marks of the last turn away before and after.
        markedTurn = TurnSquares{};
        watcher.watch(lookUpGameId(api, display.getGameId()));
        backToStart = true;
        return;
    } else {
        // RESUME, or no choice at all: the game held goes on, its board drawn afresh, and what
        // happened while away is not known.
        needUpdate = true;
        turnStart.reset();
        inviteAgain = !aiMode;
        resumeUnanswered = true;
        receiptDue = true;
        absentOpponent.reset();
        if (!aiMode && canResume()) {
            presence.follow(*gameId, *playerId);
        }
    }
    resumable = true;
    isPlaying = true;
}

void GameManager::leaveHumanGame() {
    // The AI never waits for anybody; a human opponent would wait for ever.
    if (aiMode || !canResume()) {
        return;
    }
    try {
        api.leave(*gameId, *playerId, kLeaveTimeLimit);
    } catch (...) {
        // Leaving goes on whatever became of the message.
    }
}

void GameManager::resetGame() {
    playerId.reset();
    gameId.reset();
}

void GameManager::exit() {
    display.exit();
}

std::int32_t GameManager::opposingTeam() const {
    return opposingTeamOf(team);
}

void GameManager::leaveHeldGame() {
    resumable = false;
    resumeUnanswered = false;
    receiptDue = false;
    movedThisGame = false;
    unconfirmedMove.reset();
    turnStart = Board::newGame().toString();
    shortCode.reset();
    waitingForPlayer = false;
    presence.stop();
    absentOpponent.reset();
}

bool GameManager::canResume() const {
    return resumable && gameId.has_value() && playerId.has_value();
}

void GameManager::create(std::int32_t team) {
    resetGame();
    JsonValue request;
    request["startingAs"] = team;
    api.create(request, [this, team](const GameRecord* game, const GameRecord* rejection) {
        if (rejection != nullptr) {
            showRejection(*rejection);
            return;
        }
        gameId = game->text("id");
        playerId = game->text("player");
        this->team = team;
        // Every game has a short code, which keeps its watch link short enough for any screen.
        const std::string code = game->text("code");
        if (!code.empty()) {
            shortCode = code;
        }
        if (aiMode) {
            joinAi();
            return;
        }
        display.invite(*gameId);
        display.showShortCode(code, watchPage());
        display.showWaitingForPlayer();
        presence.follow(*gameId, *playerId);
        needUpdate = true;
        currentPlayer = 1;
    });
}

void GameManager::join(const std::string& gameId) {
    api.join(gameId, [this](const GameRecord* game, const GameRecord* rejection) {
        if (rejection != nullptr) {
            showRejection(*rejection);
            return;
        }
        this->gameId = game->text("id");
        playerId = game->text("player");
        team = game->integer("team");
        currentPlayer = 2;
        needUpdate = true;
        presence.follow(*this->gameId, *playerId);
    });
}

void GameManager::joinUntilAccepted(std::string typed) {
    for (;;) {
        try {
            const std::string id = lookUpGameId(api, typed);
            join(id);
            if (id != typed && gameId == id) {
                shortCode = typed;
            }
            return;
        } catch (...) {
            // Refused (a game that is full or unknown): the user mends the id rather than
            // starting over; a lost connection is the play loop's to handle.
            const std::exception_ptr failure = std::current_exception();
            const std::optional<std::string> refusal =
                isFailedRequest(failure) ? refusalText(failure) : std::nullopt;
            if (!refusal) {
                throw;
            }
            display.refuseGameId(*refusal);
            typed = display.getGameId();
        }
    }
}

void GameManager::joinAi() {
    api.aiJoin(gameId.value_or(""), [this](const GameRecord*, const GameRecord* rejection) {
        if (rejection != nullptr) {
            showRejection(*rejection);
            return;
        }
        needUpdate = true;
    });
}

void GameManager::check() {
    api.get(gameId.value_or(""), [this](const GameRecord* game, const GameRecord* rejection) {
        resumeUnanswered = false;
        if (rejection != nullptr) {
            showRejection(*rejection);
            return;
        }
        const bool invite = std::exchange(inviteAgain, false);
        waitingForPlayer = game->numberEquals("state", kStateWaiting) && !aiMode;
        if (game->numberEquals("state", kStateWaiting)) {
            needUpdate = false;
            if (invite && gameId) {
                display.invite(*gameId);
                if (shortCode) {
                    display.showShortCode(*shortCode, watchPage());
                }
                display.showWaitingForPlayer();
            }
            return;
        }
        const Board board = Board::fromString(game->text("board"));
        const std::optional<bool> sentMoveReached = confirmMove(board);
        if (!game->numberEquals("currentPlayer", currentPlayer) || drawnBoard != board.toString()) {
            needUpdate = true;
        }
        currentPlayer = game->integer("currentPlayer");
        if (needUpdate) {
            showReplyBoard(*game, board);
            needUpdate = false;
        }
        if (std::exchange(receiptDue, false)) {
            // A move whose reply never came is settled by this board; one that was answered
            // has reached the service; without a move of the user's there is nothing to say.
            if (sentMoveReached) {
                display.showMoveReceipt(*sentMoveReached);
            } else if (movedThisGame) {
                display.showMoveReceipt(true);
            }
        }
        if (game->numberEquals("state", kStateEnded)) {
            absentOpponent.onOtherPoll();
            presence.stop();
            GameEnd end = readGameEnd(*game, board, team);
            end.watchPage = watchPage();
            display.endGame(finalScores(board), board.board, end);
            isPlaying = false;
            resumable = false;
            return;
        }
        const bool opponentToMove = game->numberEquals("currentPlayer", opposingTeam());
        if (!aiMode && opponentToMove && gameId && playerId) {
            // Claiming the win ends the game: the next poll shows the result.
            needUpdate = absentOpponent.onOpponentTurn(*game, *gameId, *playerId, opposingTeam()) ||
                         needUpdate;
        } else {
            absentOpponent.onOtherPoll();
        }
        if (game->numberEquals("currentPlayer", team)) {
            if (game->flag("canPass")) {
                getFollowUpMove(board);
            } else {
                getMove(board);
            }
        } else if (aiMode) {
            getAiMove();
        }
    });
}

void GameManager::getMove(const Board& board) {
    for (;;) {
        const std::optional<Position> from =
            display.requestNextMoveFrom(team, board.getPositionsWithMoves(team));
        // Nothing chosen: nothing is sent, and the next poll asks again.
        if (!from) {
            return;
        }
        std::optional<Position> to;
        try {
            to = display.requestNextMoveTo(team, board.getMoves(*from));
        } catch (const ChooseAnotherPiece&) {
            continue;
        }
        if (to) {
            move(Move{*from, *to});
        }
        return;
    }
}

void GameManager::getFollowUpMove(const Board& board) {
    drawBoard(team, true, kStateInPlay, board);
    // Without a landing square of our own there is no piece to go on with: offer the pass only,
    // naming the first square since the display must be given one.
    const Position from = lastPosition.value_or(Position{});
    const std::vector<Position> moves =
        lastPosition ? board.getMoves(*lastPosition) : std::vector<Position>{};
    const std::optional<Move> choice = display.requestFollowUpMove(team, from, moves);
    if (choice) {
        move(*choice);
        return;
    }
    api.pass(gameId.value_or(""), playerId.value_or(""),
             [this](const GameRecord*, const GameRecord* rejection) {
                 if (rejection != nullptr) {
                     showRejection(*rejection);
                 }
                 needUpdate = true;
             });
}

void GameManager::move(const Move& move) {
    JsonValue request;
    request["player"] = idOrNull(playerId);
    request["move"]["to"] = pointOf(move.to);
    request["move"]["from"] = pointOf(move.from);
    // Never sent again on its own: should the reply not come, the next poll tells what happened.
    unconfirmedMove = UnconfirmedMove{move, drawnBoard};
    api.move(gameId.value_or(""), request,
             [this, move](const GameRecord* reply, const GameRecord* rejection) {
                 unconfirmedMove.reset();
                 if (rejection != nullptr) {
                     showRejection(*rejection);
                     return;
                 }
                 const Board board = Board::fromString(reply->text("board"));
                 lastPosition = move.to;
                 movedThisGame = true;
                 turnStart = board.toString();
                 showReplyBoard(*reply, board);
             });
}

void GameManager::getAiMove() {
    JsonValue request;
    request["player"] = idOrNull(playerId);
    request["level"] = aiLevel;
    api.aiMove(
        gameId.value_or(""), request, [this](const GameRecord* reply, const GameRecord* rejection) {
            if (rejection != nullptr) {
                showRejection(*rejection);
                return;
            }
            const Board board = Board::fromString(reply->text("board"));
            // Drawing the board clears the text area, so the board comes first and the
            // report of the move after it, where it stays readable until the next redraw.
            showReplyBoard(*reply, board);
            const std::optional<Move> lastMove = reply->move("lastMove");
            if (lastMove && board.isInBounds(lastMove->from) && board.isInBounds(lastMove->to)) {
                display.showLastMove(opposingTeam(), *lastMove);
            }
            hooks.sleep(1);
        });
}

HintLine GameManager::hintFor(const std::optional<Position>& piece) {
    if (!aiMode) {
        return HintLine{"Hints are only given in games against the AI.", std::nullopt};
    }
    // Whatever goes wrong, the question goes on: only the hint is lost.
    try {
        std::optional<HintReply> hint;
        std::string refusal;
        api.hint(gameId.value_or(""), playerId.value_or(""),
                 [&hint, &refusal](const GameRecord* reply, const GameRecord* rejection) {
                     if (rejection != nullptr) {
                         refusal = rejection->text("message");
                     } else {
                         hint = readHintReply(reply->value());
                     }
                 });
        if (!hint) {
            return HintLine{"No hint: " + refusal, std::nullopt};
        }
        const std::optional<HintAdvice> advice = adviseOnQuestion(*hint, piece);
        if (!advice || (advice->mark && !isOffered(*advice->mark, piece))) {
            return HintLine{"No hint: the service's hint is for another position.", std::nullopt};
        }
        return HintLine{advice->text, advice->mark};
    } catch (...) {
        return HintLine{"No hint: " + failureText(std::current_exception()), std::nullopt};
    }
}

bool GameManager::isOffered(const Position& square, const std::optional<Position>& piece) const {
    const Board board = Board::fromString(drawnBoard.value_or(""));
    const std::vector<Position> offered =
        piece ? board.getMoves(*piece) : board.getPositionsWithMoves(team);
    return std::find(offered.begin(), offered.end(), square) != offered.end();
}

AnalysisOutcome GameManager::analyseGame() {
    return fetchAnalysis(api, gameId.value_or(""));
}

std::optional<bool> GameManager::confirmMove(const Board& board) {
    if (!unconfirmedMove) {
        return std::nullopt;
    }
    // Only the user's own move changes the board on the user's turn: a changed board means the
    // service applied it, and a jump chain goes on from its landing square.
    const bool reached = board.toString() != unconfirmedMove->boardBefore;
    if (reached) {
        lastPosition = unconfirmedMove->move.to;
        movedThisGame = true;
    }
    unconfirmedMove.reset();
    return reached;
}

void GameManager::showRejection(const GameRecord& rejection) {
    display.displayError(error::ApiError(rejection.text("message")));
}

std::string GameManager::watchPage() const {
    return api.watchPage(shortCode.value_or(gameId.value_or("")));
}

void GameManager::showReplyBoard(const GameRecord& reply, const Board& board) {
    drawBoard(reply.integer("currentPlayer"), reply.numberEquals("currentPlayer", team),
              reply.integer("state"), board);
}

void GameManager::drawBoard(std::int32_t player, bool isMyTurn, std::int32_t state,
                            const Board& board) {
    const std::string text = board.toString();
    if (!turnStart) {
        turnStart = text;
    }
    // Whatever the opponent has done since the turn started, a whole turn or the jumps so far.
    const TurnSquares turn =
        findTurn(Board::fromString(*turnStart), board, opposingTeam()).value_or(TurnSquares{});
    if (turn != markedTurn) {
        display.markLastTurn(turn);
        markedTurn = turn;
    }
    display.showBoard(player, isMyTurn, state, board.board);
    drawnBoard = text;
}

void GameManager::trace(const std::exception_ptr& failure) {
    *hooks.out << baseName(__FILE__) << ":" << kTraceLine << ": " << failureText(failure) << "\n"
               << std::flush;
}

}  // namespace karvel
