// The terminal display's screens for games between two people: the short code and the wait for
// the second player, the opponent's absence and the claim of the win, and watching a game.
#include <chrono>
#include <utility>

#include "error/EndGameInterrupt.h"
#include "terminal/AnalysisText.h"
#include "terminal/ChoiceLabels.h"
#include "terminal/Keys.h"
#include "terminal/Menus.h"
#include "terminal/PeopleText.h"
#include "terminal/Screen.h"
#include "terminal/TerminalDisplay.h"

namespace karvel::terminal {

namespace {

// Puts an idle action in place for as long as it lives, then the one it replaced.
class IdleActionInPlace {
public:
    explicit IdleActionInPlace(IdleAction action) : previous(setIdleAction(std::move(action))) {}
    ~IdleActionInPlace() { setIdleAction(std::move(previous)); }
    IdleActionInPlace(const IdleActionInPlace&) = delete;
    IdleActionInPlace& operator=(const IdleActionInPlace&) = delete;

private:
    IdleAction previous;
};

constexpr std::chrono::seconds kAbsenceCheckEvery{1};

}  // namespace

void Display::attachPulse(Pulse pulse) {
    if (!pulse.beat) {
        setIdleAction({});
        return;
    }
    setIdleAction(IdleAction{pulse.every, [beat = std::move(pulse.beat)] {
                                 beat();
                                 return true;
                             }});
}

void Display::showShortCode(const std::string& code, const std::string& watchPage) {
    showCreate();
    if (!code.empty()) {
        println(shortCodeLine(code));
    }
    println(watchPageLine(watchPage));
}

void Display::showWaitingForPlayer() {
    showCreate();
    println(WAITING_FOR_PLAYER);
}

bool Display::waitForLeave(std::int32_t seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const std::optional<int> key = keyWithin(left);
        if (!key) {
            return false;
        }
        if (*key == KEY_CODE_ESC) {
            return true;
        }
        if (*key == KEY_CODE_RULES) {
            showRules();
        }
    }
}

void Display::showOpponentAbsence(std::optional<std::int32_t> seconds) {
    showPlay();
    writeLine(statusLines, seconds ? absenceLine(*seconds) : "");
}

ClaimAnswer Display::offerClaim(std::int32_t seconds, const AbsenceCheck& stillAway) {
    discardTypeAhead();
    showPlay();
    const int line = statusLines;
    writeLine(line, absenceLine(seconds));
    writeLine(line + 1, CLAIM_QUESTION);
    std::string answer;
    {
        // While the question waits, the absence goes on being counted, and the offer goes when
        // the opponent is back.
        const auto count = [&stillAway, line] {
            const std::optional<std::int32_t> away = stillAway();
            // Under the rules the play panel waits; its line is brought up to date later.
            if (away && getMode() == PLAY_MODE) {
                writeLine(line, absenceLine(*away));
            }
            return away.has_value();
        };
        const IdleActionInPlace counting(IdleAction{kAbsenceCheckEvery, count});
        answer = showPlayChoices({CLAIM_LABEL, KEEP_WAITING_LABEL});
    }
    writeLine(line + 1, "");
    if (answer == EXIT) {
        throw error::EndGameInterrupt();
    }
    if (answer == CLAIM_LABEL) {
        return ClaimAnswer::CLAIM;
    }
    if (answer == KEEP_WAITING_LABEL) {
        return ClaimAnswer::KEEP_WAITING;
    }
    writeLine(line, "");
    return ClaimAnswer::WITHDRAWN;
}

void Display::showWatchedBoard(std::int32_t currentPlayer, std::int32_t state, const Grid& grid) {
    showPlay();
    clearWindow();
    println(watchedStatusLine(currentPlayer, state));
    println(WATCHING_KEYS);
    statusLines = 2;
    shownGrid = grid;
    drawShownBoard();
    glance.setOpponent("Watching");
    glanceAt(grid);
}

void Display::endWatchedGame(const Scores& scores, const Grid& grid, const GameEnd& end,
                             const std::function<AnalysisOutcome()>& analysis) {
    discardTypeAhead();
    printResult(scores, grid, end, true);
    printScores(scores, end);
    println(WATCHED_RESULT_KEYS);
    for (;;) {
        const int key = waitPress();
        if (key == KEY_CODE_RULES) {
            showRules();
        } else if (key == KEY_CODE_ANALYSIS) {
            const AnalysisOutcome outcome = analysis();
            if (outcome.analysis) {
                showAnalysis(analysisPage(*outcome.analysis));
            } else {
                println(outcome.failure);
            }
        } else {
            return;
        }
    }
}

}  // namespace karvel::terminal
