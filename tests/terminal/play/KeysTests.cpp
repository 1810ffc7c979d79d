// The keys each screen offers, named on the key line and working where they are named, in a
// real terminal against the real service at 80 x 24 and 60 x 24, with colours and without:
// going back from the landing squares, "a" on the result screen, the same game again from the
// play-again question, the game id mended rather than typed again, the rules laid out for the
// terminal's width, and the side panel of a wide terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlayFixture.h"
#include "TmuxPane.h"

namespace karvel::terminal::play {
namespace {

constexpr const char* KEYS = "(r) Rules | (esc) Quit";
constexpr const char* ANALYSIS_TITLE = "Cost of mistakes: ";
constexpr const char* RESULT_FOOT = "Press any key";

struct Terminal {
    TmuxPane::Size size;
    bool colours;
};

const Terminal TERMINALS[] = {
    {{80, 24}, true}, {{60, 24}, false}, {{80, 24}, false}, {{60, 24}, true}};

std::string named(const Terminal& terminal) {
    return std::to_string(terminal.size.width) + "x" + std::to_string(terminal.size.height) +
           (terminal.colours ? " in colour" : " without colours");
}

// The key line, three lines above the foot of the terminal, once it reads `expected`.
std::string keyLineOnceItIs(const TmuxPane& pane, int height, const std::string& expected) {
    std::string line;
    for (int attempt = 0; attempt < 100 && line != expected; ++attempt) {
        line = pane.lines()[static_cast<std::size_t>(height - 3)];
        if (line != expected) {
            std::this_thread::sleep_for(50ms);
        }
    }
    return line;
}

// From a piece question: chooses the highlighted piece, then goes back with `key` from the
// landing squares; the piece question comes again with that piece highlighted and the board as
// it was, nothing having been sent.
void goBackFromTheLandingSquares(const TmuxPane& pane, int height, const std::string& key) {
    const TmuxPane::Menu pieces = pane.menu();
    const std::string board = joined(boardLines(pane.lines()));
    pane.send("Down");
    pane.send("Enter");
    pane.waitFor(LANDING_QUESTION);
    EXPECT_EQ(keyLineOnceItIs(pane, height, std::string(KEYS) + " | (h) Hint | (bksp) Back"),
              std::string(KEYS) + " | (h) Hint | (bksp) Back");
    pane.send(key);
    pane.waitFor(PIECES_QUESTION);
    const std::string screen = pane.waitFor("Your Move (X).");
    EXPECT_EQ(pane.menu().items, pieces.items) << screen;
    EXPECT_EQ(pane.menu().current, pieces.current + 1)
        << "the piece chosen is highlighted: " << screen;
    EXPECT_EQ(joined(boardLines(pane.lines())), board) << "nothing was played: " << screen;
    EXPECT_TRUE(holds(
        screen, "Your Move (X).\nPlease select the next move:\n" + std::string(PIECES_QUESTION)))
        << screen;
}

// A game against the AI: the hint key is named in its move questions, Backspace and Left go
// back from the landing squares, "a" works on the result screen, and the play-again question
// offers the same game first, which starts without another question.
TEST_F(Play, EachScreenNamesItsKeysAndTheyWorkThere) {
    startService();
    for (const Terminal& terminal : TERMINALS) {
        SCOPED_TRACE(named(terminal));
        const int height = terminal.size.height;
        const TmuxPane& pane =
            client("", terminal.colours ? "" : withoutColours(dir_), terminal.size);
        pane.waitFor(START_QUESTION);
        EXPECT_EQ(keyLineOnceItIs(pane, height, KEYS), KEYS);
        startAiGame(pane, "Easy");
        pane.waitFor(PIECES_QUESTION);
        EXPECT_EQ(keyLineOnceItIs(pane, height, std::string(KEYS) + " | (h) Hint"),
                  std::string(KEYS) + " | (h) Hint");
        goBackFromTheLandingSquares(pane, height, "BSpace");
        goBackFromTheLandingSquares(pane, height, "Left");

        Policy policy;
        expectFinalScreen(playToEnd({&pane}, {&policy}).front());
        const std::string analysisKeys = std::string(KEYS) + " | (a) Analysis";
        EXPECT_EQ(keyLineOnceItIs(pane, height, analysisKeys), analysisKeys);
        pane.send("a");
        pane.waitFor(ANALYSIS_TITLE);
        pane.send("q");
        pane.waitUntilGone(ANALYSIS_TITLE);
        const std::string result = pane.waitFor(RESULT_FOOT);
        EXPECT_TRUE(holds(result, "points")) << "back on the result screen: " << result;
        pane.send("Space");
        pane.waitFor(PLAY_AGAIN_QUESTION);
        EXPECT_EQ(pane.menu().items, (Lines{"Same again (Easy, as X)", "Yes", "No"}))
            << pane.screen();
        EXPECT_EQ(pane.menu().current, 0) << pane.screen();
        EXPECT_EQ(keyLineOnceItIs(pane, height, analysisKeys), analysisKeys);
        // No other question comes before the first move of the new game.
        pane.send("Enter");
        const std::string again = pane.waitFor(PIECES_QUESTION);
        EXPECT_TRUE(holds(again, "Your Move (X).")) << again;
        pane.send("Escape");
        expectGoodbye(pane);
    }
}

// In a game between two people nobody is offered hints, so the key line does not name them.
TEST_F(Play, AGameBetweenTwoPeopleNamesNoHintKey) {
    startService();
    const HumanGame game = startHumanGame();
    EXPECT_EQ(keyLineOnceItIs(game.joiner, 45, KEYS), KEYS);
    game.joiner.send("Escape");
    expectGoodbye(game.joiner);
}

// A game id refused for its form stays on the line with the cursor on the first wrong
// character; one the service refuses stays too, with the service's words, and Up brings it back
// once the line has been cleared.
TEST_F(Play, AWrongGameIdIsMendedNotTypedAgain) {
    constexpr int ENTRY_LINE = 1;
    startService();
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);
    for (const Terminal& terminal : {TERMINALS[0], TERMINALS[1]}) {
        SCOPED_TRACE(named(terminal));
        const TmuxPane& joiner =
            client("", terminal.colours ? "" : withoutColours(dir_), terminal.size);
        joiner.choose("Join");
        joiner.waitFor(GAME_ID_QUESTION);
        std::string slip = gameId.substr(0, 20);
        slip += 'x';
        slip += gameId.substr(21);
        joiner.type(slip);
        joiner.send("Enter");
        const std::string refused = joiner.waitFor("Invalid game id");
        EXPECT_EQ(joiner.lines()[ENTRY_LINE], slip) << refused;
        EXPECT_TRUE(holds(refused, "\"x\" is none of them.")) << refused;
        EXPECT_EQ(joiner.cursor(), std::make_pair(20, ENTRY_LINE)) << refused;

        const std::string unknown = "0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a90";
        joiner.send("C-e C-u");
        joiner.type(unknown);
        joiner.send("Enter");
        const std::string serviceRefused = joiner.waitFor("No game has this id");
        const Lines lines = joiner.lines();
        EXPECT_EQ(lines[0], GAME_ID_QUESTION) << serviceRefused;
        EXPECT_EQ(lines[ENTRY_LINE], unknown) << serviceRefused;
        EXPECT_EQ(lines[ENTRY_LINE + 1], "No game has this id") << serviceRefused;

        joiner.send("C-u");
        joiner.send("Up");
        joiner.waitFor(unknown);
        EXPECT_EQ(joiner.lines()[ENTRY_LINE], unknown) << joiner.screen();
        joiner.send("Escape");
        expectGoodbye(joiner);
    }
}

// The rules break between words at every width, and sentences run together in the text are
// shown apart.
TEST_F(Play, TheRulesAreLaidOutForTheTerminalsWidth) {
    startService();
    for (const Terminal& terminal : TERMINALS) {
        SCOPED_TRACE(named(terminal));
        const TmuxPane& pane =
            client("", terminal.colours ? "" : withoutColours(dir_), terminal.size);
        pane.waitFor(START_QUESTION);
        pane.send("r");
        const std::string rules = pane.waitFor("Rules:");
        EXPECT_TRUE(holds(rules, "moves. Pieces")) << rules;
        EXPECT_FALSE(holds(rules, "opposi\n")) << rules;
        // Joined with blanks, the lines give the sentences back whole: a word cut at the end of
        // a line would show a blank inside it.
        std::string text;
        for (const std::string& line : pane.lines()) {
            EXPECT_LE(line.size(), static_cast<std::size_t>(terminal.size.width)) << line;
            text += line + " ";
        }
        EXPECT_TRUE(holds(text,
                          "Each player takes turns making moves. Pieces are moved by jumping "
                          "over the opposing teams pieces in any direction. The piece that "
                          "has been jumped over is removed from the board. If the move is "
                          "available,"))
            << rules;
        pane.send("Space");
        pane.waitFor(START_QUESTION);
        pane.send("Escape");
        expectGoodbye(pane);
    }
}

// The side panel's lines, right of the board, with what stands there cut from its left.
std::vector<std::string> sidePanel(const TmuxPane& pane) {
    constexpr std::size_t PANEL_LEFT = 24;
    constexpr std::size_t PANEL_LINES = 7;
    std::vector<std::string> panel;
    const Lines lines = pane.lines();
    for (std::size_t i = 0; i < PANEL_LINES; ++i) {
        panel.push_back(lines[i].substr(byteOfCell(lines[i], PANEL_LEFT)));
    }
    return panel;
}

// At 100 columns the level, the islands each side would score now and the last turns stand
// beside the board, following the game, and the rest of the screen is as at 99 columns; narrower,
// nothing of them shows, and widened again the panel is back as it was.
TEST_F(Play, AWideTerminalShowsTheGameAtAGlance) {
    startService();
    const TmuxPane& pane = client(TmuxPane::Size{100, 30});
    startAiGame(pane, "Medium");
    pane.waitFor(PIECES_QUESTION);
    const std::vector<std::string> opening = sidePanel(pane);
    EXPECT_EQ(opening[0], "Level: Medium");
    EXPECT_EQ(opening[1], "Islands now: X 0, O 0");

    const std::string piece = pane.menu().items.front();
    pane.choose(piece);
    pane.waitFor(LANDING_QUESTION);
    const std::string landing = pane.menu().items.front();
    pane.choose(landing);
    const std::string screen = pane.waitFor("O moved");
    pane.waitFor(PIECES_QUESTION);
    std::vector<std::string> panel = sidePanel(pane);
    EXPECT_EQ(panel[2], "Last turns:") << screen;
    EXPECT_EQ(panel[3], "  X " + piece + " to " + landing) << screen;
    EXPECT_TRUE(std::regex_match(panel[4], std::regex(R"(  O [1-8][A-D]( to [1-8][A-D])+)")))
        << panel[4];
    EXPECT_TRUE(std::regex_match(panel[1], std::regex(R"(Islands now: X \d+, O \d+)"))) << panel[1];

    const Lines wide = pane.lines();
    pane.resize({99, 30});
    pane.waitUntilGone("Last turns:");
    const Lines narrow = pane.lines();
    ASSERT_EQ(narrow.size(), wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::string withoutPanel =
            i < panel.size() ? wide[i].substr(0, wide[i].size() - panel[i].size()) : wide[i];
        EXPECT_EQ(narrow[i], withoutPanel.substr(0, withoutPanel.find_last_not_of(' ') + 1))
            << "line " << i;
    }
    pane.resize({80, 24});
    EXPECT_FALSE(holds(pane.screen(), "Islands now")) << pane.screen();
    pane.resize({100, 30});
    pane.waitFor("Last turns:");
    EXPECT_EQ(sidePanel(pane), panel);
    pane.send("Escape");
    expectGoodbye(pane);
}

}  // namespace
}  // namespace karvel::terminal::play
