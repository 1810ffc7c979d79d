#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Display.h"
#include "terminal/BoardMarks.h"
#include "terminal/GameGlance.h"
#include "terminal/LineEditor.h"
#include "terminal/Menus.h"

namespace karvel::terminal {

// The controller's display on the terminal: the creation panel asks how to start, the play panel
// shows the board and asks for moves. Making it opens the screen.
class Display : public karvel::Display {
public:
    Display();
    // Gives the terminal back when the display goes away unplanned (a failure escaping the
    // program), so that what is written afterwards stays readable.
    ~Display() override;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    void displayError(const common::errors::Error& error) override;
    void displayGameId(const std::string& gameId) override;
    void endGame(const Scores& scores, const Grid& grid, const GameEnd& end) override;
    [[noreturn]] void exit() override;
    std::int32_t getAiLevel() override;
    std::string getGameId() override;
    void refuseGameId(const std::string& reason) override;
    std::optional<StartChoice> getGameStart(const StartQuestion& question) override;
    std::int32_t getTeamChoice() override;
    void invite(const std::string& gameId) override;
    void attachTeacher(Teacher teacher) override;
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
    bool waitForLeave(std::int32_t seconds) override;
    void showOpponentAbsence(std::optional<std::int32_t> seconds) override;
    ClaimAnswer offerClaim(std::int32_t seconds, const AbsenceCheck& stillAway) override;
    void showWatchedBoard(std::int32_t currentPlayer, std::int32_t state,
                          const Grid& grid) override;
    void endWatchedGame(const Scores& scores, const Grid& grid, const GameEnd& end,
                        const std::function<AnalysisOutcome()>& analysis) override;

    // The user's own team as last seen on the user's turn; decides who "You" is at the end.
    std::int32_t me = 0;

private:
    // What a position menu's highlighted square (or "Pass") means on the board.
    using ChoiceAt = std::function<ChoiceSquares(const std::optional<Position>& highlighted)>;

    // The questions behind getGameStart, getAiLevel and getTeamChoice.
    std::optional<StartChoice> askGameStart(const StartQuestion& question);
    static std::int32_t askAiLevel();
    static std::int32_t askTeamChoice();

    static void print(const std::string& text);
    static void println(const std::string& text);
    // The typed line, or none when the user left it with Esc.
    static std::optional<std::string> readln(const LineEditor::Start& start = {});
    // The position menu; while it shows, the board marks what `choiceAt` makes of the highlight.
    // "h" asks for a hint on the question about `piece` (none: which piece to move).
    // Backspace or Left answer BACK_CHOICE when `canGoBack`; `first` is highlighted first.
    int getPositionChoice(const std::vector<Position>& positions, bool canPass,
                          const ChoiceAt& choiceAt, const std::optional<Position>& piece,
                          const std::optional<Position>& first = std::nullopt,
                          bool canGoBack = false);
    // The position of the index that getPositionChoice gave, or none for "Pass"; Esc leaves.
    static std::optional<Position> chosenPosition(const std::vector<Position>& positions,
                                                  int chosen);
    // The hint's line for the question about `piece`, its square marked until the answer.
    std::string showHint(const std::optional<Position>& piece);
    // The analysis view of the game just played; gives why there is none, or "".
    std::string showGameAnalysis();
    // The board last shown, again, with the marks of the last turn and of `chosen`.
    void drawShownBoard(const ChoiceSquares& chosen = {});
    // Follows the game's board in the side panel.
    void glanceAt(const Grid& grid);

    // After a resume, until the player answers a move question: whether the last move reached
    // the service, under the status line.
    void printMoveReceipt();
    // The result's board with its islands, and the lines before the scores: why the game ended
    // and who won, as the player or someone who `watched` sees it.
    void printResult(const Scores& scores, const Grid& grid, const GameEnd& end, bool watched);
    // The scores, each side's islands and the watch page, then the key to press.
    void printScores(const Scores& scores, const GameEnd& end);

    // The game id line as last typed, and the service's words when it refused that id.
    std::string typedId;
    std::optional<std::string> idRefusal;

    // How the last game was set up, as the player answered, to offer the same again; and, once
    // the player chose that, the settings that answer the set-up questions of the next game.
    struct GameSettings {
        StartChoice start = StartChoice::AI;
        std::int32_t level = 0;
        std::int32_t side = 2;
    };
    GameSettings lastSettings;
    std::optional<StartChoice> lastStart;
    std::optional<GameSettings> sameAgain;

    std::optional<Grid> shownGrid;
    // How many lines the status of the board shown took: the opponent's absence comes next.
    int statusLines = 0;
    std::string moveReceipt;
    TurnSquares lastTurn;
    // The piece chosen in the last piece menu, which the landing-square menu moves.
    std::optional<Position> chosenPiece;
    // The player went back from the landing squares: the piece menu comes again with the piece
    // highlighted, under the status line of the board.
    bool backToPiece = false;
    std::string statusLine;
    Teacher teacher;
    // While a position menu shows: what its highlight marks, and the hinted square.
    ChoiceSquares highlighted;
    // The game at a glance, from its start question on.
    GameGlance glance;
};

}  // namespace karvel::terminal
