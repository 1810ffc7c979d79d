// The terminal implementation of the controller's Display: every question and text shown.
#include "terminal/TerminalDisplay.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>
#include <utility>

#include "common/text/Concat.h"
#include "error/EndGameInterrupt.h"
#include "terminal/AnalysisText.h"
#include "terminal/ChoiceLabels.h"
#include "terminal/DisplayText.h"
#include "terminal/GameIdCheck.h"
#include "terminal/Keys.h"
#include "terminal/Menus.h"
#include "terminal/PeopleText.h"
#include "terminal/Screen.h"

namespace karvel::terminal {

namespace {

// Changes only the ASCII letters A to Z and leaves every other byte as it is, so askTeamChoice can
// test the first letter of the answer whatever its case.
std::string toLowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A lost connection and a still unreachable service get a prefix naming the cause; a refusal, like
// any other reason, shows the service's text bare.
std::string brokenOffText(const BrokenOff& brokenOff) {
    switch (brokenOff.why) {
        case BrokenOff::Why::CONNECTION_LOST:
            return "Connection lost: " + brokenOff.text;
        case BrokenOff::Why::STILL_UNREACHABLE:
            return "Still unreachable: " + brokenOff.text;
        case BrokenOff::Why::REFUSED:
            break;
    }
    return brokenOff.text;
}

// "(X) islands: 1B 2B (3 points), 5D (1 point)", or "(X) islands: none"; squares named as in
// the menus.
std::string islandsLine(std::int32_t team, const std::vector<ScoredIsland>& islands) {
    std::string line = common::text::concat("(", pieceToString(team), ") islands:");
    std::string separator = " ";
    for (const ScoredIsland& island : islands) {
        // Islands of the other side are skipped, so the same island list serves each team's line
        // in turn.
        if (island.team != team) {
            continue;
        }
        line += separator;
        for (std::size_t i = 0; i < island.squares.size(); ++i) {
            const Position& square = island.squares[i];
            line += common::text::concat(i == 0 ? "" : " ", squareName(square));
        }
        // Only exactly one point is singular: 3 gives " (3 points)", 1 gives " (1 point)" and 0
        // gives " (0 points)".
        line +=
            " (" + std::to_string(island.points) + (island.points == 1 ? " point)" : " points)");
        separator = ", ";
    }
    // The separator doubles as a flag: it becomes ", " only once an island of this team has been
    // written, so a separator still at " " means the team had none.
    return separator == " " ? line + " none" : line;
}

// Names the keys of `offer` on the key line for as long as it lives.
class OfferedKeysShown {
public:
    // The key line names the offer's keys from construction on, and the destructor puts back the
    // plain key line even when the menu in between throws, such as EndGameInterrupt on Esc;
    // copying is deleted so the restore happens once.
    explicit OfferedKeysShown(const KeyOffer& offer) { showKeyLine(keyLine(offer)); }
    ~OfferedKeysShown() { showKeyLine(keyLine()); }
    OfferedKeysShown(const OfferedKeysShown&) = delete;
    OfferedKeysShown& operator=(const OfferedKeysShown&) = delete;
};

// A team absent from the scores counts as 0 points, so printResult's comparison treats it as
// having scored nothing.
std::int32_t pointsOf(const Scores& scores, std::int32_t team) {
    for (const TeamScore& score : scores) {
        if (score.team == team) {
            return score.points;
        }
    }
    return 0;
}

}  // namespace

// Opening the screen is tied to the display's lifetime: making a Display starts curses and
// destroying it ends curses.
Display::Display() {
    startCurses();
}

Display::~Display() {
    endCurses();
}

void Display::print(const std::string& text) {
    write(text);
}

// Every line goes through print with its newline appended, so both end up in one write.
void Display::println(const std::string& text) {
    print(text + "\n");
}

std::optional<std::string> Display::readln(const LineEditor::Start& start) {
    return read(start);
}

// Only the error's message is shown; other parts of the Error record are not used here.
void Display::displayError(const common::errors::Error& error) {
    showError(error.message);
}

void Display::displayGameId(const std::string& gameId) {
    showCreate();
    clearWindow();
    println("Your Game ID is:");
    println("    " + gameId);
    println("Send this code to an opponent for them to join.");
}

void Display::endGame(const Scores& scores, const Grid& grid, const GameEnd& end) {
    // A key pressed while the last moves were played does not close the result unread.
    discardTypeAhead();
    // False selects the player's own wording ("You ... are the winner!") rather than a watcher's.
    printResult(scores, grid, end, false);
    printScores(scores, end);
    println("Press any key");
    // "a" shows the analysis and comes back here; any other key goes on.
    const OfferedKeysShown keys(KeyOffer{false, static_cast<bool>(teacher.analysis)});
    // Each "a" shows the analysis, or prints why there is none, then waits for the next key; any
    // other key, or "a" when the teacher gives no analysis, leaves the loop and ends endGame.
    while (menuActionFor(waitPress()) == MenuAction::ANALYSIS && teacher.analysis) {
        const std::string failure = showGameAnalysis();
        if (!failure.empty()) {
            println(failure);
        }
    }
}

void Display::printResult(const Scores& scores, const Grid& grid, const GameEnd& end,
                          bool watched) {
    showPlay();
    clearWindow();
    // The marks need only each island's squares, so the points are dropped here and printed later
    // by printScores.
    std::vector<std::vector<Position>> islands;
    for (const ScoredIsland& island : end.islands) {
        islands.push_back(island.squares);
    }
    // Keeping the grid lets drawShownBoard redraw this board later without being passed it again.
    shownGrid = grid;
    drawBoard(boardToString(grid), islandMarks(islands));
    glanceAt(grid);
    // Only one reason line is printed, checked in this order: forfeit, opponent gone, stuck side;
    // a team number of 0 means no such event.
    if (end.forfeitedBy != 0) {
        println(forfeitLine(end, watched));
    } else if (end.opponentLeft) {
        println("Your opponent left the game.");
    } else if (end.stuckTeam != 0) {
        println(common::text::concat("(", pieceToString(end.stuckTeam),
                                     ") has no jump left, so the game is over."));
    }
    // Leaving never pays: the side that stayed wins, whatever the islands say.
    const std::int32_t team1 = pointsOf(scores, 1);
    const std::int32_t team2 = pointsOf(scores, 2);
    std::optional<std::int32_t> winner;
    if (end.forfeitedBy != 0) {
        winner = opposingTeamOf(end.forfeitedBy);
    } else if (team1 < team2) {
        winner = 2;
    } else if (team2 < team1) {
        winner = 1;
    } else {
        println("Tie game.");
    }
    if (winner) {
        const std::string side = pieceToString(*winner);
        // After a forfeit, whether the winner is the player is decided by the team given in the
        // game end; otherwise by `me`, the team last seen on the player's turn.
        const bool mine = end.forfeitedBy != 0 ? end.team == *winner : me == *winner;
        if (watched) {
            println("(" + side + ") is the winner!");
        } else {
            println(mine ? "You (" + side + ") are the winner!"
                         : "Opponent (" + side + ") is the winner!");
        }
    }
}

void Display::printScores(const Scores& scores, const GameEnd& end) {
    // The points lines of all teams come first, then the islands lines in the same team order.
    for (const TeamScore& score : scores) {
        println(common::text::concat("(", pieceToString(score.team),
                                     "): ", std::to_string(score.points), " points"));
    }
    for (const TeamScore& score : scores) {
        println(islandsLine(score.team, end.islands));
    }
    // A watch page line appears only when the game end names one; the trailing empty line
    // separates the result from the key prompt.
    if (!end.watchPage.empty()) {
        println(watchPageLine(end.watchPage));
    }
    println("");
}

void Display::exit() {
    // Goodbye is written on the screen and, once curses has given the terminal back, again on
    // standard output; then the process exits with success.
    clearWindow();
    println("Goodbye");
    endCurses();
    std::cout << "Goodbye" << std::endl;
    std::exit(EXIT_SUCCESS);
}

std::int32_t Display::getAiLevel() {
    // A repeated set-up takes its level from sameAgain without asking, and only an asked level is
    // recorded as the last settings; the side panel names the level either way.
    const std::int32_t level = sameAgain ? sameAgain->level : askAiLevel();
    if (!sameAgain) {
        lastSettings.level = level;
    }
    glance.setOpponent("Level: " + levelName(level));
    return level;
}

std::int32_t Display::askAiLevel() {
    discardTypeAhead();
    showCreate();
    clearWindow();
    println("Difficulty:");
    const std::string answer = terminal::askAiLevel();
    // The three labels map to 0, 1 and 2 in order of difficulty.
    if (answer == "Easy") {
        return 0;
    }
    if (answer == "Hard") {
        return 2;
    }
    if (answer == "Medium") {
        return 1;
    }
    // Deliberately not an Error record: the play loop traces it and asks how to start again.
    throw std::runtime_error("Bad Input");
}

std::string Display::getGameId() {
    discardTypeAhead();
    showCreate();
    std::optional<GameIdCheck> refused;
    // After a refusal the id stays on the line to be mended; Up brings back the last one typed.
    LineEditor::Start start{"", 0, typedId};
    // Taking the service's refusal out of idRefusal means it is shown on this call only.
    const std::optional<std::string> serviceWords = std::exchange(idRefusal, std::nullopt);
    if (serviceWords) {
        // Only after a service refusal does the rejected id come back on the line with the cursor
        // at its end; otherwise the line starts empty.
        start.text = typedId;
        start.cursor = typedId.size();
    }
    for (;;) {
        // Each attempt asks afresh, with the last refusal and its reason under the line.
        clearWindow();
        println("Please enter the game id:");
        println("");
        if (refused) {
            println("\"" + refused->id + "\" Invalid game id, please try again:");
            println(*refused->refusal);
        } else if (serviceWords) {
            println(*serviceWords);
        }
        setCursor(0, 1);
        const std::optional<std::string> typed = readln(start);
        // Leaving the line with Esc gives no text, which ends the game set-up through
        // EndGameInterrupt.
        if (!typed) {
            throw error::EndGameInterrupt();
        }
        typedId = *typed;
        GameIdCheck checked = checkGameId(*typed);
        // The accepted id is returned as checkGameId gives it, not as the raw typed text.
        if (!checked.refusal) {
            return checked.id;
        }
        // A local refusal restarts the editor on the typed text with the cursor at
        // checked.wrongAt, where the check found the fault.
        start = LineEditor::Start{*typed, checked.wrongAt, *typed};
        refused = std::move(checked);
    }
}

// The reason is only stored; the next getGameId shows it and clears it.
void Display::refuseGameId(const std::string& reason) {
    idRefusal = reason;
}

std::optional<StartChoice> Display::getGameStart(const StartQuestion& question) {
    // Each new game starts a fresh side panel glance.
    glance = GameGlance{};
    if (sameAgain) {
        // A joined game asks for its id: nothing more is answered for the player.
        if (sameAgain->start == StartChoice::JOIN) {
            // Clearing sameAgain for a join means the questions after the join are asked again,
            // and the set-up of the next game is asked from the start.
            sameAgain.reset();
            return StartChoice::JOIN;
        }
        return sameAgain->start;
    }
    const std::optional<StartChoice> choice = askGameStart(question);
    // A resume is not recorded, so "same again" keeps offering the last set-up the player chose,
    // and lastStart stays empty until there has been such a choice.
    if (choice && choice != StartChoice::RESUME) {
        lastStart = choice;
        lastSettings.start = *choice;
    }
    return choice;
}

std::optional<StartChoice> Display::askGameStart(const StartQuestion& question) {
    discardTypeAhead();
    // Whatever was said of the last game's moves is no news in the next one.
    moveReceipt.clear();
    // The play loop may have written a diagnostic line to standard output since the last
    // question; repaint so that nothing of it is left across the panels.
    repaintScreen();
    clearWindow();
    showCreate();
    // Coming from the play panel, the clear above was the play text's: the creation panel still
    // holds its last question, with the cursor on its menu line, where this question would be
    // overwritten by its own menu.
    clearWindow();
    println("Would you like to create or join a game?");
    const std::string reason = question.brokenOff ? brokenOffText(*question.brokenOff) : "";
    // EXIT is the menu's answer for leaving, which ends the game set-up as Esc does elsewhere.
    std::string answer = askCreateOrJoin(question.resumable, reason);
    if (answer == EXIT) {
        throw error::EndGameInterrupt();
    }
    if (answer == "Join") {
        return StartChoice::JOIN;
    }
    if (answer == "Resume") {
        return StartChoice::RESUME;
    }
    if (answer == "Watch") {
        return StartChoice::WATCH;
    }
    // Any other answer to the first menu leads on to the opponent question.
    clearWindow();
    println("Play against an AI or Human opponent?");
    answer = askOpponentType();
    if (answer == EXIT) {
        throw error::EndGameInterrupt();
    }
    if (answer == "AI") {
        return StartChoice::AI;
    }
    if (answer == "Human") {
        return StartChoice::CREATE;
    }
    // An answer matching no label gives no start choice.
    return std::nullopt;
}

std::int32_t Display::getTeamChoice() {
    if (sameAgain) {
        // Exchanging both yields the stored side and clears sameAgain, so one "same again" answers
        // the set-up of only one game.
        return std::exchange(sameAgain, std::nullopt)->side;
    }
    lastSettings.side = askTeamChoice();
    return lastSettings.side;
}

std::int32_t Display::askTeamChoice() {
    discardTypeAhead();
    showCreate();
    clearWindow();
    println("Which team would you like to play as?");
    const std::string answer = toLowerAscii(askSide());
    // An answer starting with "o" or "O" picks team 1; anything else, including an empty answer,
    // picks team 2.
    return !answer.empty() && answer[0] == 'o' ? 1 : 2;
}

void Display::invite(const std::string& gameId) {
    // No clear here: the join code is added below what the creation panel already shows.
    showCreate();
    println("Join code: \"" + gameId + "\"");
}

void Display::attachTeacher(Teacher teacher) {
    this->teacher = std::move(teacher);
}

bool Display::playAgain() {
    discardTypeAhead();
    showCreate();
    clearWindow();
    println("Would you like to play again:");
    // Without an analysis the action is empty, and the key line below then does not offer the
    // analysis key.
    const NoteAction onAnalysis =
        teacher.analysis ? NoteAction([this] { return showGameAnalysis(); }) : NoteAction();
    const OfferedKeysShown keys(KeyOffer{false, static_cast<bool>(onAnalysis)});
    // Until a game set-up has been recorded there is nothing to repeat, so a plain yes or no is
    // asked.
    if (!lastStart) {
        return askYesNo(onAnalysis) == "Yes";
    }
    const std::string same =
        sameAgainLabel(lastSettings.start, lastSettings.level, lastSettings.side);
    const std::string answer = askPlayAgain(same, onAnalysis);
    if (answer == same) {
        // Choosing the "same" label stores the last settings, so the next getGameStart, getAiLevel
        // and getTeamChoice answer themselves from them.
        sameAgain = lastSettings;
        return true;
    }
    return answer == "Yes";
}

std::string Display::showGameAnalysis() {
    // An empty return means the analysis was shown; otherwise the return is the outcome's reason
    // for having none.
    const AnalysisOutcome outcome = teacher.analysis();
    if (!outcome.analysis) {
        return outcome.failure;
    }
    showAnalysis(analysisPage(*outcome.analysis));
    return "";
}

std::string Display::showHint(const std::optional<Position>& piece) {
    const HintLine hint = teacher.hint(piece);
    // The hint's square is kept in highlighted.hinted, which showHighlight carries over each time
    // the highlight moves.
    highlighted.hinted = hint.mark;
    drawShownBoard(highlighted);
    return hint.text;
}

int Display::getPositionChoice(const std::vector<Position>& positions, bool canPass,
                               const ChoiceAt& choiceAt, const std::optional<Position>& piece,
                               const std::optional<Position>& first, bool canGoBack) {
    showPlay();
    std::vector<int> indices;
    std::map<int, Position> offered;
    for (const Position& position : positions) {
        indices.push_back(choice(position));
        // Positions with the same menu index keep the last one in the map, matching
        // chosenPosition, which also keeps the last.
        offered.insert_or_assign(choice(position), position);
    }
    highlighted = {};
    const auto showHighlight = [this, &offered, &choiceAt](int index) {
        // An index with no position, such as "Pass", gives choiceAt no square, so only the hinted
        // mark remains.
        const auto found = offered.find(index);
        const std::optional<Position> hinted = highlighted.hinted;
        highlighted = choiceAt(found != offered.end() ? std::optional<Position>(found->second)
                                                      : std::nullopt);
        highlighted.hinted = hinted;
        drawShownBoard(highlighted);
    };
    const NoteAction onHint =
        teacher.hint ? NoteAction([this, &piece] { return showHint(piece); }) : NoteAction();
    // The hint key is offered only when there is a hint action and the teacher says it gives
    // hints; the analysis key is never offered here.
    const OfferedKeysShown keys(
        KeyOffer{onHint && teacher.givesHints && teacher.givesHints(), false, canGoBack});
    // An index of -1 means no first highlight.
    const int chosen = showPositionChoices(indices, canPass, showHighlight, onHint,
                                           first ? choice(*first) : -1, canGoBack);
    // Once the player has answered, the news of the last move and the hint are stale.
    moveReceipt.clear();
    // The board is redrawn without highlight or hint marks before the Esc answer is turned into
    // EndGameInterrupt, so nothing stays marked either way.
    highlighted = {};
    drawShownBoard();
    if (chosen == EXIT_CHOICE) {
        throw error::EndGameInterrupt();
    }
    return chosen;
}

std::optional<Position> Display::chosenPosition(const std::vector<Position>& positions,
                                                int chosen) {
    // The last of equal squares, as the menu keeps them.
    std::optional<Position> found;
    // An index that no position gives, such as the one for "Pass", finds nothing and yields none.
    for (const Position& position : positions) {
        if (choice(position) == chosen) {
            found = position;
        }
    }
    return found;
}

std::optional<Move> Display::requestFollowUpMove(std::int32_t team, const Position& from,
                                                 const std::vector<Position>& moves) {
    discardTypeAhead();
    showPlay();
    clearWindow();
    printMoveReceipt();
    println(common::text::concat("(", pieceToString(team), ") has a follow-up move for Position \"",
                                 positionToString(from), "\":"));
    // The follow-up menu may be passed, the hint concerns the piece at `from`, and each
    // highlighted landing square is marked together with `from`.
    const std::optional<Position> to = chosenPosition(
        moves, getPositionChoice(
                   moves, true,
                   [&from](const std::optional<Position>& landing) {
                       return ChoiceSquares{from, landing ? std::vector<Position>{*landing}
                                                          : std::vector<Position>{}};
                   },
                   from));
    if (!to) {
        // The turn passes: the question no longer applies while the opponent plays.
        clearWindow();
        println("Waiting for opponent (" + pieceToString(opposingTeamOf(team)) + ") to move.");
        return std::nullopt;
    }
    return Move{from, *to};
}

std::optional<Position> Display::requestNextMoveFrom(std::int32_t /*team*/,
                                                     const std::vector<Position>& positions) {
    discardTypeAhead();
    showPlay();
    std::optional<Position> first;
    // Exchanging reads the back-to-piece flag and clears it, so only the first piece menu after
    // going back reuses the stored status line.
    if (std::exchange(backToPiece, false)) {
        // Back from the landing squares: the question stands again as the board left it.
        clearWindow();
        println(statusLine);
        first = chosenPiece;
    }
    // No clearing otherwise: the status line of the board just drawn stays above the question.
    println("Please select the next move:");
    println("The following pieces are available to move:");
    Board board;
    // The board shown, or an empty grid when none has been shown yet, gives the landing squares
    // previewed for the highlighted piece.
    board.board = shownGrid.value_or(Grid{});
    chosenPiece = chosenPosition(
        positions,
        getPositionChoice(
            positions, false,
            [&board](const std::optional<Position>& piece) {
                return piece ? ChoiceSquares{piece, board.getMoves(*piece)} : ChoiceSquares{};
            },
            std::nullopt, first));
    return chosenPiece;
}

std::optional<Position> Display::requestNextMoveTo(std::int32_t /*team*/,
                                                   const std::vector<Position>& positions) {
    discardTypeAhead();
    showPlay();
    clearWindow();
    println("The following moves are available:");
    // The landing menu cannot be passed, can go back, and hints about the piece chosen in the
    // piece menu.
    const int chosen = getPositionChoice(
        positions, false,
        [this](const std::optional<Position>& landing) {
            return ChoiceSquares{
                chosenPiece, landing ? std::vector<Position>{*landing} : std::vector<Position>{}};
        },
        chosenPiece, std::nullopt, true);
    if (chosen == BACK_CHOICE) {
        // The flag is set before the throw, so the piece menu that follows repaints the status
        // line and highlights the same piece.
        backToPiece = true;
        throw ChooseAnotherPiece();
    }
    return chosenPosition(positions, chosen);
}

void Display::showBoard(std::int32_t currentPlayer, bool isMyTurn, std::int32_t state,
                        const Grid& grid) {
    showPlay();
    clearWindow();
    // State 0 waits for the second player and state 2 is over; any other state is a turn, the
    // player's or the opponent's.
    if (state == 0) {
        println("Waiting for opponent to join.");
    } else if (state == 2) {
        // Nobody is to move any more, though the reply still names a side.
        println("The game is over.");
    } else if (isMyTurn) {
        me = currentPlayer;
        // The status line is kept so that going back to the piece menu can repeat it after a
        // clear.
        statusLine = "Your Move (" + pieceToString(currentPlayer) + ").";
        println(statusLine);
    } else {
        println("Waiting for opponent (" + pieceToString(currentPlayer) + ") to move.");
    }
    printMoveReceipt();
    // The status took one line, or two with the move receipt; the opponent's absence is written on
    // the row after it.
    statusLines = moveReceipt.empty() ? 1 : 2;
    shownGrid = grid;
    drawShownBoard();
    glanceAt(grid);
}

void Display::glanceAt(const Grid& grid) {
    // A game whose level this run did not ask for (a resumed one) is told by its hints.
    if (glance.opponent().empty()) {
        glance.setOpponent(teacher.givesHints && teacher.givesHints() ? "vs the AI"
                                                                      : "vs a person");
    }
    glance.follow(grid);
    showSidePanel(glance.lines());
}

void Display::drawShownBoard(const ChoiceSquares& chosen) {
    // Before any board has been shown there is nothing to redraw.
    if (shownGrid) {
        drawBoard(boardToString(*shownGrid), boardMarks(lastTurn, chosen));
    }
}

void Display::markLastTurn(const TurnSquares& turn) {
    // The turn is only stored; its squares show on the next redraw of the board.
    lastTurn = turn;
}

void Display::showLastMove(std::int32_t team, const Move& move) {
    println(pieceToString(team) + " moved");
    // The squares are given as raw x and y coordinates, not as the square names of the menus.
    println("  from (" + std::to_string(move.from.x) + ", " + std::to_string(move.from.y) + ")");
    println("  to   (" + std::to_string(move.to.x) + ", " + std::to_string(move.to.y) + ")");
}

void Display::showMoveReceipt(bool reached) {
    // The receipt is kept so printMoveReceipt can repeat it under each status line until a move is
    // answered or the next game is asked for.
    moveReceipt = reached ? "Your last move reached the service."
                          : "Your last move did not reach the service: play it again.";
    println(moveReceipt);
}

void Display::printMoveReceipt() {
    if (!moveReceipt.empty()) {
        println(moveReceipt);
    }
}

}  // namespace karvel::terminal
