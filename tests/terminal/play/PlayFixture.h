#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestService.h"
#include "TmuxPane.h"

// What the real-terminal tests share: the texts they wait for, a fixture that starts the test
// service and clients in tmux, and a player that answers move questions to the end of a game.
namespace karvel::terminal::play {

using Lines = std::vector<std::string>;

inline constexpr const char* START_QUESTION = "Would you like to create or join a game?";
inline constexpr const char* OPPONENT_QUESTION = "Play against an AI or Human opponent?";
inline constexpr const char* SIDE_QUESTION = "Which team would you like to play as?";
inline constexpr const char* PIECES_QUESTION = "The following pieces are available to move:";
inline constexpr const char* LANDING_QUESTION = "The following moves are available:";
inline constexpr const char* FOLLOW_UP_QUESTION = "has a follow-up move for Position";
inline constexpr const char* PLAY_AGAIN_QUESTION = "Would you like to play again:";
inline constexpr const char* GAME_ID_QUESTION = "Please enter the game id:";

bool holds(const std::string& text, const std::string& part);
std::string joined(const Lines& lines);
std::string upperCase(std::string text);

class Play : public ::testing::Test {
protected:
    Play();
    ~Play() override;

    // Starts the service on the tests' port, on this test's database (kept across restarts), with
    // any further options given.
    void startService(const std::vector<std::string>& options = {});
    void stopService();
    const TestService& service() const { return *service_; }

    // The client under test in a new pane; `environment` and `redirection` go around its
    // command line.
    TmuxPane& client(const std::string& redirection = "", const std::string& environment = "",
                     TmuxPane::Size size = {});
    // The client under test on a terminal of the given size.
    TmuxPane& client(TmuxPane::Size size) { return client("", "", size); }
    // Any program in a new pane, from a sh command line.
    TmuxPane& runInPane(const std::string& command, TmuxPane::Size size = {});

    // The client has closed its screen: "Goodbye" is the last line it wrote, and it ended with 0.
    static void expectGoodbye(const TmuxPane& pane);
    static void startAiGame(const TmuxPane& pane, const std::string& level,
                            const std::string& side = "X (Goes first)");
    // Creates a human game as O (the second to move); gives its join code.
    static std::string createHumanGame(const TmuxPane& creator);
    // Joins the game by its id, typed in upper case.
    static void joinGame(const TmuxPane& joiner, const std::string& gameId);
    // A human game in two new panes, once the joiner (X) is asked for its first move.
    struct HumanGame {
        const TmuxPane& creator;
        const TmuxPane& joiner;
    };
    HumanGame startHumanGame();

    std::filesystem::path dir_;

private:
    std::unique_ptr<TestService> service_;
    std::vector<std::unique_ptr<TmuxPane>> panes_;
};

// How a player answers the move questions: labels picked from the offered items.
struct Policy {
    std::function<std::string(const Lines& items)> piece = [](const Lines& items) {
        return items.back();  // reached with the arrow keys
    };
    std::function<std::string(const Lines& items)> landing = [](const Lines& items) {
        return items.back();
    };
    std::function<std::string(const Lines& items)> followUp = [](const Lines& items) {
        return items.front();  // a further jump rather than "Pass"
    };
    int followUps = 0;
    int turns = 0;  // piece questions answered: one a turn
};

// Plays every given pane to the final screen; gives each final screen.
std::vector<std::string> playToEnd(const std::vector<const TmuxPane*>& panes,
                                   std::vector<Policy*> policies);

// The final screen of a finished game: why it ended, the winner line (or "Tie game."), the two
// scores, the two sides' islands and the watch page. The winner is the side with more points,
// unless the other side left or abandoned the game.
void expectFinalScreen(const std::string& screen);

// The lines of the board (column header, frame and rows) on a play panel, without what stands
// right of it.
Lines boardLines(const Lines& screenLines);

// The board's squares on a play panel or the analysis view, by x + 8 * y: row "A" on line 2,
// column "1" at column 3.
std::vector<TmuxPane::Cell> boardCells(const std::vector<TmuxPane::StyledLine>& lines);

// Screen lines hold characters of several bytes (the board's frame, the chart's blocks): the
// cells of a text, and the byte at which a line's cell (from 0) starts, or its size when shorter.
std::size_t cellsIn(const std::string& text);
std::size_t byteOfCell(const std::string& line, std::size_t cell);

// A square's index x + 8 * y from its menu label ("3C").
int squareOf(const std::string& label);

// The environment of a client whose terminal is tmux without its colours (made in `dir`).
std::string withoutColours(const std::filesystem::path& dir);

// The environment of a client whose connections the file `control` governs, as `variable`
// (KARVEL_TEST_CUT_FILE or KARVEL_TEST_HOLD_FILE) of the preloaded connection library tells.
std::string withConnectionControl(const std::string& variable,
                                  const std::filesystem::path& control);

}  // namespace karvel::terminal::play
