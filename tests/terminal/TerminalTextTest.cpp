/*
 * These tests cover the terminal's pure text helpers and small stateful helpers: square labels and
 * indices, fitting and wrapping of text, board marks, key-to-action maps for menus and analysis,
 * the line editor, the game id check, the value chart, list scrolling and the game glance. None of
 * them touch the scripted screen, so each test calls a helper directly with fixed input and
 * compares exact strings or numbers. The local helpers `edited`, `keysOf` and `+` turn typed text
 * into key sequences for the editor. `gridOf` builds boards for the glance, and `wordsOf` compares
 * wrapped output word by word.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "terminal/BoardMarks.h"
#include "terminal/ChoiceLabels.h"
#include "terminal/DisplayText.h"
#include "terminal/GameGlance.h"
#include "terminal/GameIdCheck.h"
#include "terminal/Keys.h"
#include "terminal/LineEditor.h"
#include "terminal/ListScroll.h"
#include "terminal/OneLine.h"
#include "terminal/RulesText.h"
#include "terminal/ValueChart.h"
#include "terminal/WrappedText.h"

namespace karvel::terminal {
namespace {

using Labels = std::vector<std::string>;

// The round trip covers all 32 squares, so `getChoice` and `getChoiceIndex` must stay exact
// inverses.
TEST(ChoiceLabels, EverySquareLabelLeadsBackToItsIndex) {
    for (int index = 0; index < 32; ++index) {
        EXPECT_EQ(getChoiceIndex(getChoice(index)), index) << getChoice(index);
    }
}

// The number is index % 8 + 1 and the letter is 'A' + index / 8; for 31 that gives 31 % 8 + 1 = 8
// and 'A' + 3 = 'D', so "8D".
TEST(ChoiceLabels, LabelsPutTheColumnFirst) {
    EXPECT_EQ(getChoice(0), "1A");
    EXPECT_EQ(getChoice(7), "8A");
    EXPECT_EQ(getChoice(8), "1B");
    EXPECT_EQ(getChoice(31), "8D");
}

TEST(ChoiceLabels, IndicesOutsideTheBoardFallBackToTheFirstSquare) {
    EXPECT_EQ(getChoice(-1), "1A");
    EXPECT_EQ(getChoice(32), "1A");
}

// Every unrecognised label maps to 0, the same index as "1A". That includes the letter-first form,
// an out-of-range number or letter, a lower-case letter and a trailing blank.
TEST(ChoiceLabels, SpecialAndUnknownLabels) {
    EXPECT_EQ(getChoiceIndex("Pass"), PASS_CHOICE);
    EXPECT_EQ(getChoiceIndex("Esc"), EXIT_CHOICE);
    for (const char* other : {"Create", "", "A1", "9A", "1E", "1a", "1A "}) {
        EXPECT_EQ(getChoiceIndex(other), 0) << '"' << other << '"';
    }
}

// Columns count characters, not bytes. Line ends, tabs and the escape byte each become one blank,
// and the printable rest of the escape sequence stays.
TEST(OneLine, FitsTheTextOnOneLineOfTheGivenWidth) {
    const struct {
        std::string text;
        std::size_t columns;
        std::string line;
    } cases[] = {
        {"Failed to connect on localhost:8443", 56, "Failed to connect on localhost:8443"},
        {"abcdef", 4, "abcd"},
        {"abcdef", 0, ""},
        {"line one\nline two\ttab\x1b[2J", 40, "line one line two tab [2J"},
        // "é" is two bytes but one character: it is kept whole or not at all.
        {"caf\xc3\xa9s", 4, "caf\xc3\xa9"},
        {"caf\xc3\xa9s", 3, "caf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oneLine(c.text, c.columns), c.line) << c.text << " in " << c.columns;
    }
}

// Squares are indexed x + 8 * y, so {7, 3} is 31. Square 0 is both in the last turn and a target
// and shows TARGET. Square 2 is both in the last turn and the chosen piece and shows CHOICE, so
// choice marks win over last-turn marks.
TEST(BoardMarks, TheChoiceShowsOverTheLastTurn) {
    const TurnSquares lastTurn{{{0, 0}}, {{2, 0}}, {{1, 0}}};
    const BoardMarks marks = boardMarks(lastTurn, ChoiceSquares{Position{2, 0}, {{0, 0}, {7, 3}}});
    EXPECT_EQ(marks[0], SquareMark::TARGET);
    EXPECT_EQ(marks[1], SquareMark::LAST_TURN);
    EXPECT_EQ(marks[2], SquareMark::CHOICE);
    EXPECT_EQ(marks[31], SquareMark::TARGET);
    EXPECT_EQ(marks[3], SquareMark::NONE);
}

// Messages write the letter from y and the number from x + 1, the reverse of choice labels: {2, 3}
// is "D3".
TEST(DisplayText, SquaresInMessagesPutTheRowFirst) {
    EXPECT_EQ(positionToString(Position{0, 0}), "A1");
    EXPECT_EQ(positionToString(Position{7, 3}), "D8");
    EXPECT_EQ(positionToString(Position{2, 3}), "D3");
}

// Only 0, 1 and 2 are pieces: 0 is a blank, 1 is O and 2 is X. Any other value gives an empty
// string, so it adds no width.
TEST(DisplayText, PieceSymbols) {
    EXPECT_EQ(pieceToString(0), " ");
    EXPECT_EQ(pieceToString(1), "O");
    EXPECT_EQ(pieceToString(2), "X");
    EXPECT_EQ(pieceToString(3), "");
    EXPECT_EQ(pieceToString(-1), "");
}

// The grid is indexed [y][x] with four rows of eight, and the string runs row by row with one
// symbol per square: 32 characters.
TEST(DisplayText, BoardSymbolsRowByRow) {
    Grid grid{};
    grid[1].fill(1);
    grid[2].fill(2);
    grid[3][7] = 1;
    EXPECT_EQ(boardToString(grid), std::string(8, ' ') + std::string(8, 'O') + std::string(8, 'X') +
                                       std::string(7, ' ') + "O");
}

// The index is x + 8 * y: {0, 1} gives 8 and {7, 3} gives 3 * 8 + 7 = 31.
TEST(DisplayText, ChoiceIndexOfASquare) {
    EXPECT_EQ(choice(Position{0, 1}), 8);
    EXPECT_EQ(choice(Position{7, 0}), 7);
    EXPECT_EQ(choice(Position{7, 3}), 31);
}

// The map is case-sensitive: 'r' shows the rules but 'R' is ignored. Key code 10 chooses while 13
// is ignored, several codes all mean BACK, and -1 is ignored.
TEST(MenuKeys, EachKeyHasItsAction) {
    const struct {
        int key;
        MenuAction action;
    } cases[] = {
        {258, MenuAction::NEXT},          {259, MenuAction::PREVIOUS},
        {10, MenuAction::CHOOSE},         {27, MenuAction::LEAVE},
        {'r', MenuAction::SHOW_RULES},    {'R', MenuAction::IGNORE},
        {'q', MenuAction::IGNORE},        {13, MenuAction::IGNORE},
        {266, MenuAction::IGNORE},        {-1, MenuAction::IGNORE},
        {410, MenuAction::FOLLOW_RESIZE}, {263, MenuAction::BACK},
        {127, MenuAction::BACK},          {8, MenuAction::BACK},
        {260, MenuAction::BACK},          {'h', MenuAction::HINT},
        {'a', MenuAction::ANALYSIS},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuActionFor(c.key), c.action) << c.key;
    }
}

// The editor after the given keys; text keys stand for themselves.
LineEditor edited(const std::vector<int>& keys) {
    // A default-constructed editor starts empty, so every case replays its whole key sequence from
    // scratch.
    LineEditor editor;
    for (const int key : keys) {
        editor.press(key);
    }
    return editor;
}

std::vector<int> keysOf(const std::string& text) {
    // Each character becomes its own key code, one per byte of the text.
    return {text.begin(), text.end()};
}

// The left side is taken by value, so appending to it and returning it leaves the caller's vector
// unchanged.
std::vector<int> operator+(std::vector<int> keys, const std::vector<int>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// Every case must end still editing: none of these keys finishes or leaves the line. The cursor
// counts characters from the start. Ctrl-U (21) erases everything before the cursor and leaves it
// at 0. Delete removes the character under the cursor. Typing past 80 characters is dropped.
TEST(LineEditor, EditsLikeAShellLine) {
    const struct {
        const char* what;
        std::vector<int> keys;
        std::string text;
        std::size_t cursor;
    } cases[] = {
        {"typed", keysOf("abc"), "abc", 3},
        {"backspace as the keypad code", keysOf("abx") + std::vector<int>{KEY_CODE_BACKSPACE}, "ab",
         2},
        {"backspace as DEL", keysOf("abx") + std::vector<int>{KEY_CODE_DEL} + keysOf("c"), "abc",
         3},
        {"backspace as Ctrl-H", keysOf("abx") + std::vector<int>{8}, "ab", 2},
        {"backspace at the start", std::vector<int>{KEY_CODE_BACKSPACE} + keysOf("a"), "a", 1},
        {"insert after Left", keysOf("ac") + std::vector<int>{KEY_CODE_LEFT} + keysOf("b"), "abc",
         2},
        {"Right stops at the end", keysOf("ab") + std::vector<int>{KEY_CODE_RIGHT}, "ab", 2},
        {"Ctrl-U erases before the cursor",
         keysOf("xyab") + std::vector<int>{KEY_CODE_LEFT, KEY_CODE_LEFT, 21}, "ab", 0},
        {"Home, Delete, End",
         keysOf("xab") + std::vector<int>{KEY_CODE_HOME, KEY_CODE_DELETE, KEY_CODE_END} +
             keysOf("c"),
         "abc", 3},
        {"function keys and controls are ignored", keysOf("a") + std::vector<int>{265, 7, 0x161},
         "a", 1},
        {"eighty characters at most", keysOf(std::string(85, 'a')), std::string(80, 'a'), 80},
    };
    for (const auto& c : cases) {
        const LineEditor editor = edited(c.keys);
        EXPECT_EQ(editor.text(), c.text) << c.what;
        EXPECT_EQ(editor.cursor(), c.cursor) << c.what;
        EXPECT_EQ(editor.state(), LineEditor::State::EDITING) << c.what;
    }
}

TEST(LineEditor, EnterEndsTheLineAndEscLeavesIt) {
    for (const int enter : {KEY_CODE_ENTER, KEY_CODE_RETURN, KEY_CODE_KEYPAD_ENTER}) {
        LineEditor editor = edited(keysOf("ab") + std::vector<int>{enter});
        EXPECT_EQ(editor.state(), LineEditor::State::DONE) << enter;
        // Once done, the editor ignores further keys, and the finished text stays as it was when
        // Enter was pressed.
        EXPECT_EQ(editor.press('c'), LineEditor::State::DONE) << "nothing after the end";
        EXPECT_EQ(editor.text(), "ab");
    }
    EXPECT_EQ(edited(keysOf("ab") + std::vector<int>{KEY_CODE_ESC}).state(),
              LineEditor::State::LEFT);
}

// A pasted id may carry blanks, double or single quotes and upper case; all three typed forms must
// reduce to the same lower-case id with no refusal.
TEST(GameIdCheck, TrimsAndLowerCasesAPastedCode) {
    for (const std::string typed :
         {"0B3E9A2C-55D1-4C6E-9F0A-7D2B8E4C1A90", "  \"0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a90\" ",
          "'0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a90'"}) {
        const GameIdCheck checked = checkGameId(typed);
        EXPECT_EQ(checked.id, "0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a90") << typed;
        EXPECT_FALSE(checked.refusal) << typed;
    }
}

// The checks run in order: nothing typed, then length, then characters, then dash positions. So a
// 37-character id of valid characters gets the length refusal, and only a right-length,
// right-character id reaches the form check.
TEST(GameIdCheck, SaysWhyAnIdIsRefused) {
    const struct {
        std::string typed;
        std::string refusal;
    } cases[] = {
        {"  ", "Nothing was typed: a game id has 36 characters."},
        {"0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a900", "A game id has 36 characters; this one has 37."},
        {"0b3e9a2c5", "A game id has 36 characters; this one has 9."},
        {"0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a9g",
         "A game id holds only digits, the letters a to f and dashes; \"g\" is none of them."},
        {"0b3e9a2c55d1-4c6e-9f0a-7d2b8e4c1a90-",
         "A game id has the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkGameId(c.typed).refusal.value_or("accepted"), c.refusal) << c.typed;
    }
}

// Unlike menus, where 'q' is ignored, both Esc and 'q' leave the analysis.
TEST(AnalysisKeys, EachKeyHasItsAction) {
    const struct {
        int key;
        AnalysisAction action;
    } cases[] = {
        {260, AnalysisAction::PREVIOUS_TURN}, {261, AnalysisAction::NEXT_TURN},
        {262, AnalysisAction::FIRST_TURN},    {360, AnalysisAction::LAST_TURN},
        {410, AnalysisAction::FOLLOW_RESIZE}, {' ', AnalysisAction::SWITCH_BOARD},
        {27, AnalysisAction::LEAVE},          {'q', AnalysisAction::LEAVE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(analysisActionFor(c.key), c.action) << c.key;
    }
}

// Bars from the zero line, X ahead above and O ahead below, two half-rows to a row, scaled to the
// largest margin of the game and labelled with it; any margin at all shows.
TEST(ValueChartTest, BarsStandOnTheZeroLineScaledToTheLargestMargin) {
    const struct {
        const char* name;
        std::vector<int> values;  // the opening's, then after each turn
        std::vector<std::string> rows;
    } cases[] = {
        {"a draw throughout: the scale is one point",
         {0, 0, 0},
         {"X+1 ┤   ", "    │   ", "  0 ┼───", "    │   ", "O+1 ┤   "}},
        {"X ahead by one, two, three and four of four",
         {0, 1, 2, 3, 4},
         {"X+4 ┤   ▄█", "    │ ▄███", "  0 ┼─────", "    │     ", "O+4 ┤     "}},
        {"O ahead hangs below",
         {-1, -2, -3, -4},
         {"X+4 ┤    ", "    │    ", "  0 ┼────", "    │▀███", "O+4 ┤  ▀█"}},
        {"the smallest margin of a wide game still shows, and the scale widens",
         {1, -1, 12},
         {"X+12 ┤  █", "     │▄ █", "   0 ┼───", "     │ ▀ ", "O+12 ┤   "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ValueChart chart = valueChart(c.values);
        EXPECT_EQ(chart.rows, c.rows);
        // The labels are ASCII, so the byte offset of "┤" equals its column, and `firstColumn` is
        // the column just after it.
        EXPECT_EQ(chart.firstColumn, std::string(c.rows.back()).find("┤") + 1);
    }
}

// The selected entry stays in view, near the middle once the list scrolls, and the list neither
// scrolls while everything fits nor runs past its end.
TEST(ListScroll, TheSelectedEntryStaysInViewAndTheListStopsAtItsEnds) {
    const struct {
        std::size_t selected, count, visible, first;
    } cases[] = {
        {0, 10, 13, 0},  {9, 10, 13, 0},   // fits: never scrolls
        {0, 20, 13, 0},  {6, 20, 13, 0},   // the top half of the first page
        {7, 20, 13, 1},  {12, 20, 13, 6},  // scrolls to keep it in the middle
        {19, 20, 13, 7}, {15, 20, 13, 7},  // the last page, not past the end
        {3, 5, 1, 3},    {0, 0, 13, 0},
    };
    for (const auto& c : cases) {
        const std::size_t first = firstListed(c.selected, c.count, c.visible);
        EXPECT_EQ(first, c.first) << c.selected << " of " << c.count;
        // The selected entry is only required to be in view when the list has entries; an empty
        // list just starts at 0.
        if (c.count > 0) {
            EXPECT_LE(first, c.selected);
            EXPECT_LT(c.selected, first + c.visible);
        }
    }
}

// A board of pieces at the given squares: team 2 ("X") first, then team 1 ("O").
Grid gridOf(const std::vector<Position>& xs, const std::vector<Position>& os) {
    // Positions are written to [y][x]; the O pieces are placed after the X pieces, so a square in
    // both lists ends up O.
    Grid grid{};
    for (const Position& p : xs) {
        grid[static_cast<std::size_t>(p.y)][static_cast<std::size_t>(p.x)] = 2;
    }
    for (const Position& p : os) {
        grid[static_cast<std::size_t>(p.y)][static_cast<std::size_t>(p.x)] = 1;
    }
    return grid;
}

TEST(GameGlanceTest, TurnsAreReadFromTheBoardsShownAndAChainPolledJumpByJumpIsOneTurn) {
    GameGlance glance;
    glance.setOpponent("Level: Hard");
    EXPECT_EQ(glance.lines(), Labels{"Level: Hard"}) << "no board yet";
    // X at 1A jumps 2B to 3C, then 4B to 5A; O keeps a lone piece at 8D.
    glance.follow(gridOf({{0, 0}}, {{1, 1}, {3, 1}, {7, 3}}));
    EXPECT_EQ(glance.lines(), (Labels{"Level: Hard", "Islands now: X 0, O 2"})) << "4B and 8D";
    // Following the same board twice must not count a turn. The next two boards each move X again
    // without O moving: first 1A to 3C taking 2B, then 3C to 5A taking 4B. So they join one "to
    // ... to ..." line.
    glance.follow(gridOf({{0, 0}}, {{1, 1}, {3, 1}, {7, 3}}));
    glance.follow(gridOf({{2, 2}}, {{3, 1}, {7, 3}}));
    glance.follow(gridOf({{4, 0}}, {{7, 3}}));
    EXPECT_EQ(glance.lines(), (Labels{"Level: Hard", "Islands now: X 1, O 1",
                                      "Last turns:", "  X 1A to 3C to 5A"}));
}

TEST(GameGlanceTest, KeepsTheLastTurnsOfBothSidesNewestLast) {
    GameGlance glance;
    Board board = Board::newGame();
    glance.follow(board.board);
    Labels played;
    // The new game has X (team 2) to move first, and each turn takes the first movable piece's
    // first move, so six turns alternate X, O, X, O, X, O.
    for (int turn = 0; turn < 6; ++turn) {
        const Piece team = turn % 2 == 0 ? 2 : 1;
        const Position from = board.getPositionsWithMoves(team).front();
        const Position to = board.getMoves(from).front();
        board.move(Move{from, to});
        glance.follow(board.board);
        played.push_back("  " + pieceToString(team) + " " + squareName(from) + " to " +
                         squareName(to));
    }
    const Labels lines = glance.lines();
    ASSERT_EQ(lines.size(), 2 + GameGlance::TURNS_SHOWN);
    EXPECT_EQ(lines[1], "Last turns:");
    EXPECT_EQ(Labels(lines.begin() + 2, lines.end()), Labels(played.end() - 4, played.end()));
}

// The offer's three flags are, in order, hint, analysis and back. The rules and quit entries
// always lead, and each offered key is appended in that order.
TEST(MenuKeys, TheKeyLineNamesTheKeysEachScreenOffers) {
    const struct {
        KeyOffer offer;
        std::string line;
    } cases[] = {
        {{}, "(r) Rules | (esc) Quit"},
        {{true, false, false}, "(r) Rules | (esc) Quit | (h) Hint"},
        {{false, true, false}, "(r) Rules | (esc) Quit | (a) Analysis"},
        {{true, false, true}, "(r) Rules | (esc) Quit | (h) Hint | (bksp) Back"},
        {{false, false, true}, "(r) Rules | (esc) Quit | (bksp) Back"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyLine(c.offer), c.line);
        // Under the panels at 60 columns, on one line.
        EXPECT_LE(c.line.size(), 60U) << c.line;
    }
}

// A `Start` is the text, the cursor and the line before. A cursor past the end stops at the end,
// and Up replaces the text with the line before and puts the cursor after it. With no line before,
// Up does nothing. Starting text longer than 80 characters is cut, and the cursor is clamped with
// it.
TEST(LineEditor, StartsWithTextOnTheLineAndUpRecallsTheLineBefore) {
    const struct {
        const char* what;
        LineEditor::Start start;
        std::vector<int> keys;
        std::string text;
        std::size_t cursor;
    } cases[] = {
        {"the cursor where it was put", {"abXd", 2, ""}, {KEY_CODE_DELETE, 'c'}, "abcd", 3},
        {"a cursor beyond the end stops there", {"ab", 9, ""}, {'c'}, "abc", 3},
        {"Up puts back the line before", {"wrong", 0, "earlier"}, {KEY_CODE_UP}, "earlier", 7},
        {"Up without a line before changes nothing", {"ab", 1, ""}, {KEY_CODE_UP}, "ab", 1},
        {"the text is cut to the capacity",
         {std::string(90, 'a'), 90, ""},
         {},
         std::string(80, 'a'),
         80},
    };
    for (const auto& c : cases) {
        LineEditor editor(c.start);
        for (const int key : c.keys) {
            editor.press(key);
        }
        EXPECT_EQ(editor.text(), c.text) << c.what;
        EXPECT_EQ(editor.cursor(), c.cursor) << c.what;
    }
}

// `wrongAt` counts in the text as typed, before trimming. Two blanks and a quote shift the bad "g"
// from 35 to 38. A too-long id points at its first extra character (36), a misplaced dash points
// where a dash belongs (8 or 23), and empty input points at 0.
TEST(GameIdCheck, PointsAtTheFirstWrongCharacterOfTheTypedText) {
    const struct {
        std::string typed;
        std::size_t wrongAt;
    } cases[] = {
        {"0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a9g", 35},
        {"  \"0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a9g\"", 38},
        {"0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a900", 36},
        {"0b3e9a2c5", 8},
        {"0b3e9a2c55d1-4c6e-9f0a-7d2b8e4c1a90-", 8},
        {"0b3e9a2c-55d1-4c6e-9f0a7-d2b8e4c1a90", 23},
        {"", 0},
    };
    for (const auto& c : cases) {
        const GameIdCheck checked = checkGameId(c.typed);
        EXPECT_TRUE(checked.refusal) << c.typed;
        EXPECT_EQ(checked.wrongAt, c.wrongAt) << c.typed;
    }
}

TEST(DisplayText, SameAgainNamesTheLastGamesSettings) {
    // The second argument picks the level (2 is Hard, 0 is Easy) and the third the team (2 is X, 1
    // is O). Joining names neither.
    EXPECT_EQ(sameAgainLabel(StartChoice::AI, 2, 2), "Same again (Hard, as X)");
    EXPECT_EQ(sameAgainLabel(StartChoice::AI, 0, 1), "Same again (Easy, as O)");
    EXPECT_EQ(sameAgainLabel(StartChoice::CREATE, 0, 1), "Same again (vs a person, as O)");
    EXPECT_EQ(sameAgainLabel(StartChoice::JOIN, 0, 2), "Same again (join a game)");
}

// The words of a text, blanks and line ends alike separating them.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The extra trailing blank flushes the last word; runs of blanks and line ends yield no empty
    // words.
    for (const char c : text + " ") {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

TEST(WrappedText, SentencesRunTogetherGetABlankAndNothingElseChanges) {
    // A blank is added only where a period is followed directly by a capital letter; decimals like
    // "1.5" and "e.g. x." stay as they were.
    EXPECT_EQ(separateSentences("moves.Pieces are moved.The piece"),
              "moves. Pieces are moved. The piece");
    EXPECT_EQ(separateSentences("in a row. Then 1.5 and e.g. x."),
              "in a row. Then 1.5 and e.g. x.");
}

TEST(WrappedText, TheRulesBreakOnlyBetweenWordsAtEveryWidth) {
    const std::string rules = separateSentences(RULES);
    // The widths span narrow to wide. Each line must fit the width and end without a blank, and
    // the words, read across all lines, must equal the unwrapped rules word for word.
    for (const std::size_t columns : {60U, 80U, 120U, 56U, 200U}) {
        const std::vector<std::string> lines = wrapText(rules, columns);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), columns) << line;
            EXPECT_TRUE(line.empty() || line.back() != ' ') << "no blank left at the end: " << line;
            joined += line + "\n";
        }
        // Every word stays whole and in its place: a word cut in two would show as two.
        EXPECT_EQ(wordsOf(joined), wordsOf(rules)) << columns;
    }
}

TEST(WrappedText, TheRulesAt60And80And120Columns) {
    const std::string rules = separateSentences(RULES);
    using Lines = std::vector<std::string>;
    const auto opening = [&rules](std::size_t columns, std::size_t count) {
        const Lines lines = wrapText(rules, columns);
        return Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
    };
    // Each line takes as many whole words as fit the width; the heading and the blank line after
    // it stay as their own lines at every width.
    EXPECT_EQ(opening(60, 6),
              (Lines{"Rules:", "", "Each player takes turns making moves. Pieces are moved by",
                     "jumping over the opposing teams pieces in any direction. The",
                     "piece that has been jumped over is removed from the board.",
                     "If the move is available, the same piece can make multiple"}));
    EXPECT_EQ(
        opening(80, 5),
        (Lines{"Rules:", "",
               "Each player takes turns making moves. Pieces are moved by jumping over the",
               "opposing teams pieces in any direction. The piece that has been jumped over is",
               "removed from the board. If the move is available, the same piece can make"}));
    EXPECT_EQ(opening(120, 4),
              (Lines{"Rules:", "",
                     "Each player takes turns making moves. Pieces are moved by jumping over the "
                     "opposing teams pieces in any direction. The",
                     "piece that has been jumped over is removed from the board. If the move is "
                     "available, the same piece can make multiple"}));
    // The score table keeps its indent and its columns.
    const Lines wide = wrapText(rules, 80);
    // An indented score line must survive wrapping with its leading blanks intact.
    EXPECT_NE(std::find(wide.begin(), wide.end(), "        2 pieces: 3 points"), wide.end());
}

TEST(WrappedText, OnlyAWordLongerThanALineIsCut) {
    // "abcdefgh" is longer than four columns and is cut into four-character pieces, while "ab" and
    // "c" stay whole. An empty line between two lines is kept, and a tab expands to eight blanks.
    EXPECT_EQ(wrapText("ab abcdefgh c", 4), (std::vector<std::string>{"ab", "abcd", "efgh", "c"}));
    EXPECT_EQ(wrapText("a\n\nb", 10), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(wrapText("\tx", 20), (std::vector<std::string>{"        x"}));
}

}  // namespace
}  // namespace karvel::terminal
