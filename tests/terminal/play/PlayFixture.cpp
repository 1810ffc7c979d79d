/*
 * Provides the Play fixture and the screen helpers the play tests share. The fixture owns a
 * temporary directory, the service started in it and every tmux pane it opens. The menu helpers
 * wait for each question's text before choosing, so the order of their calls follows the client's
 * own sequence of questions. playToEnd polls several panes through playStep, letting each pane's
 * Policy answer whatever move question is showing, until every pane shows the final scores. Board
 * helpers map square indices, numbered column plus eight times row, onto screen cells, and count
 * UTF-8 code points so that frame characters take one cell each.
 */
#include "PlayFixture.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <regex>
#include <stdexcept>
#include <thread>

#include "Programs.h"
#include "Shell.h"

namespace karvel::terminal::play {

namespace {

// NONE means no question is open yet, ANSWERED means a key was sent, and FINISHED means the result
// screen is showing.
enum class Turn { NONE, ANSWERED, FINISHED };

// Answers the move question on the screen, if any; FINISHED once the final scores show.
Turn playStep(const TmuxPane& pane, Policy& policy) {
    const Lines lines = pane.lines();
    const std::string screen = joined(lines);
    // An error screen throws at once instead of being polled until the deadline.
    if (holds(screen, "There was an error:")) {
        throw std::runtime_error("error screen during play:\n" + screen);
    }
    const TmuxPane::Menu menu = TmuxPane::menuOn(lines);
    if (menu.current < 0) {
        // Both texts are required, so a screen that shows only one of them does not count as the
        // end.
        const bool finalScreen = holds(screen, "Press any key") && holds(screen, " points");
        return finalScreen ? Turn::FINISHED : Turn::NONE;
    }
    // The follow-up question is checked first, so it wins when a screen holds more than one of
    // these question texts.
    if (holds(screen, FOLLOW_UP_QUESTION)) {
        EXPECT_EQ(menu.items.back(), "Pass") << screen;
        ++policy.followUps;
        pane.choose(policy.followUp(menu.items));
    } else if (holds(screen, LANDING_QUESTION)) {
        pane.choose(policy.landing(menu.items));
    } else if (holds(screen, PIECES_QUESTION)) {
        // turns counts piece questions and followUps counts follow-up questions, so a test can
        // read from its policies how much was played.
        ++policy.turns;
        pane.choose(policy.piece(menu.items));
    } else {
        return Turn::NONE;
    }
    return Turn::ANSWERED;
}

}  // namespace

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

Play::Play() {
    std::string pattern = (std::filesystem::temp_directory_path() / "karvel-play-XXXXXX");
    // mkdtemp replaces the six X's in the writable buffer, which makes a new directory for each
    // test.
    dir_ = mkdtemp(pattern.data());
}

Play::~Play() {
    // The panes end before the service, and the directory is removed only after both, since both
    // use it. On failure it is kept and its path is printed for inspection.
    panes_.clear();
    service_.reset();
    if (!HasFailure()) {
        std::filesystem::remove_all(dir_);
    } else {
        std::cerr << "kept " << dir_ << "\n";
    }
}

void Play::startService(const std::vector<std::string>& options) {
    // The old service is destroyed first, so it gives up the fixed test port before the new one
    // binds it.
    service_.reset();
    service_ = std::make_unique<TestService>(KARVEL_TEST_PORT, dir_, options);
}

void Play::stopService() {
    service_->stop();
}

TmuxPane& Play::client(const std::string& redirection, const std::string& environment,
                       TmuxPane::Size size) {
    // environment must be shell assignments ending in a space, such as withoutColours returns;
    // redirection follows the program.
    return runInPane(environment + shellQuote(clientProgram()) + redirection, size);
}

TmuxPane& Play::runInPane(const std::string& command, TmuxPane::Size size) {
    // Each pane sits behind a unique_ptr, so references already returned stay valid when the
    // vector grows.
    panes_.push_back(std::make_unique<TmuxPane>(command, dir_, size));
    return *panes_.back();
}

void Play::expectGoodbye(const TmuxPane& pane) {
    pane.waitFor("[exit ");
    const Lines lines = pane.lines();
    std::vector<std::string> written;
    for (const std::string& line : lines) {
        // Empty lines and tmux's "Pane is dead" line are dropped, so the last two written lines
        // must be the client's Goodbye and the exit status.
        if (!line.empty() && line.rfind("Pane is dead", 0) != 0) {
            written.push_back(line);
        }
    }
    ASSERT_GE(written.size(), 2U) << joined(lines);
    EXPECT_EQ(written[written.size() - 2], "Goodbye") << joined(lines);
    EXPECT_EQ(written.back(), "[exit 0]") << joined(lines);
}

void Play::startAiGame(const TmuxPane& pane, const std::string& level, const std::string& side) {
    pane.waitFor(START_QUESTION);
    pane.choose("Create");
    pane.waitFor(OPPONENT_QUESTION);
    pane.choose("AI");
    pane.waitFor("Difficulty:");
    pane.choose(level);
    pane.waitFor(SIDE_QUESTION);
    pane.choose(side);
}

std::string Play::createHumanGame(const TmuxPane& creator) {
    creator.waitFor(START_QUESTION);
    creator.choose("Create");
    creator.waitFor(OPPONENT_QUESTION);
    creator.choose("Human");
    creator.waitFor(SIDE_QUESTION);
    // The creator always takes O, so the joiner plays X and moves first.
    creator.choose("O (Goes second)");
    std::smatch code;
    const std::string invitation = creator.waitFor("Join code: \"");
    // The join code is 36 lower-case letters, digits or dashes in quotes; without it the helper
    // throws, because it returns a value.
    if (!std::regex_search(invitation, code, std::regex("Join code: \"([0-9a-z-]{36})\""))) {
        throw std::runtime_error("no join code:\n" + invitation);
    }
    return code[1];
}

void Play::joinGame(const TmuxPane& joiner, const std::string& gameId) {
    joiner.waitFor(START_QUESTION);
    joiner.choose("Join");
    joiner.waitFor(GAME_ID_QUESTION);
    // Upper-casing the id checks that the client accepts a join code in either case.
    joiner.type(upperCase(gameId));
    joiner.send("Enter");
}

Play::HumanGame Play::startHumanGame() {
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);
    const TmuxPane& joiner = client();
    joinGame(joiner, gameId);
    joiner.waitFor(PIECES_QUESTION);
    return {creator, joiner};
}

std::vector<std::string> playToEnd(const std::vector<const TmuxPane*>& panes,
                                   std::vector<Policy*> policies) {
    // The deadline is measured from the start of the whole game. When it passes, the helper throws
    // with the first pane's screen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(8);
    std::vector<std::string> finals(panes.size());
    std::size_t finished = 0;
    while (finished < panes.size()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the game did not end:\n" + panes.front()->screen());
        }
        bool answered = false;
        for (std::size_t i = 0; i < panes.size(); ++i) {
            // A non-empty final marks a pane as done, since a result screen is never empty.
            if (!finals[i].empty()) {
                continue;
            }
            const Turn turn = playStep(*panes[i], *policies[i]);
            answered = answered || turn == Turn::ANSWERED;
            if (turn == Turn::FINISHED) {
                finals[i] = panes[i]->screen();
                ++finished;
            }
        }
        // The loop sleeps only when no pane answered, so one turn after another is played without
        // delay.
        if (!answered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return finals;
}

// Why the game ended, the winner, the scores, each side's islands (a line that does not fit
// going on after a break between words), then the key to press.
void expectFinalScreen(const std::string& screen) {
    // Groups: 1 is the reason, 3 the result line, 4 the side in "You (…)", 5 the side in "Opponent
    // (…)", 6 and 7 the X and O points. An island list goes on over further lines until the next
    // heading.
    static const std::regex FINAL(
        R"((\((X|O)\) has no jump left, so the game is over\.|Your opponent left the game\.|)"
        R"(Your opponent abandoned the game\.)\n)"
        R"((Tie game\.|You \((X|O)\) are the winner!|Opponent \((X|O)\) is the winner!)\n)"
        R"(\(X\): (\d+) points\n\(O\): (\d+) points\n)"
        R"(\(X\) islands: [^\n]+(?:\n(?!\(O\) islands: )[^\n]+)*\n)"
        R"(\(O\) islands: [^\n]+(?:\n(?!Watch page: )[^\n]+)*\n)"
        R"(Watch page: https://[^\n]+/watch/[^\n]+\n\nPress any key\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(screen, match, FINAL)) << screen;
    const int x = std::stoi(match[6]);
    const int o = std::stoi(match[7]);
    if (holds(match[1], "Your opponent")) {
        // A forfeit: the player who stayed wins, whatever the islands say.
        EXPECT_TRUE(match[4].matched) << screen;
    } else if (x == o) {
        EXPECT_EQ(match[3], "Tie game.") << screen;
    } else {
        const std::string winner = x > o ? "X" : "O";
        // For example, with 5 points for X and 3 for O, X must be named as the winner, in either
        // the "You" or the "Opponent" form.
        EXPECT_TRUE(match[4] == winner || match[5] == winner) << screen;
    }
}

std::vector<TmuxPane::Cell> boardCells(const std::vector<TmuxPane::StyledLine>& lines) {
    constexpr std::size_t SQUARES = 32;
    std::vector<TmuxPane::Cell> cells;
    for (std::size_t square = 0; square < SQUARES; ++square) {
        const std::size_t line = 2 + square / 8;
        const std::size_t column = 3 + 2 * (square % 8);
        if (line >= lines.size() || column >= lines[line].size()) {
            throw std::runtime_error("no board on the screen");
        }
        cells.push_back(lines[line][column]);
    }
    return cells;
}

int squareOf(const std::string& label) {
    // The digit gives the column and the letter the row; for example, "2C" is 1 + 8 × 2 = 17.
    return (label[0] - '1') + 8 * (label[1] - 'A');
}

std::string withoutColours(const std::filesystem::path& dir) {
    const std::filesystem::path terminfo = dir / "terminfo";
    // The @ entries cancel the colour capabilities, and the rest is inherited from tmux-256color.
    // tic compiles the entry into the test directory, which the returned assignments point to.
    std::ofstream(dir / "mono.ti") << "karvel-mono|tmux without colours,\n"
                                      "\tcolors@, pairs@, setaf@, setab@, op@, AX@,\n"
                                      "\tuse=tmux-256color,\n";
    runCommand("tic -x -o " + shellQuote(terminfo.string()) + " " +
               shellQuote((dir / "mono.ti").string()));
    return "TERMINFO=" + shellQuote(terminfo.string()) + " TERM=karvel-mono ";
}

std::string withConnectionControl(const std::string& variable,
                                  const std::filesystem::path& control) {
    // A sanitized client checks that its runtime comes first; the preloaded library is harmless.
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" LD_PRELOAD=" +
           shellQuote(KARVEL_TEST_CONNECTION_CUT) + " " + variable + "=" +
           shellQuote(control.string()) + " ";
}

Lines boardLines(const Lines& screenLines) {
    constexpr std::size_t BOARD_LINES = 7;
    // Up to the frame's right edge: a wide terminal shows a panel further right.
    constexpr std::size_t BOARD_CELLS = 19;
    Lines board;
    // A screen with fewer than seven lines gives a shorter board rather than throwing.
    for (std::size_t i = 0; i < BOARD_LINES && i < screenLines.size(); ++i) {
        // substr counts bytes, and the frame characters take several bytes each in UTF-8, so the
        // cut is placed at the byte where the 19th cell starts.
        board.push_back(screenLines[i].substr(0, byteOfCell(screenLines[i], BOARD_CELLS)));
    }
    return board;
}

namespace {

bool isContinuationByte(char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx; counting every other byte gives one cell
    // per code point.
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

}  // namespace

std::size_t cellsIn(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

std::size_t byteOfCell(const std::string& line, std::size_t cell) {
    std::size_t cells = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
        // The post-increment compares before counting, so for "│ab", where │ is three bytes, cell
        // 1 begins at byte 3.
        if (!isContinuationByte(line[at]) && cells++ == cell) {
            return at;
        }
    }
    // A cell beyond the line's end gives the line's length, so substr then keeps the whole line.
    return line.size();
}

}  // namespace karvel::terminal::play
