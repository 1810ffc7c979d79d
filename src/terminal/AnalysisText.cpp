/*
 * Turns an analysed game into the analysis page's texts and boards: the chart of the value after
 * each turn, each side's losses, the list's heading, an entry for the opening and then one per
 * turn. jumpsWidth is worked out once from all turns and passed to every turnLine, so the heading
 * and the lines keep the same columns. turnEntry builds each turn's two boards, with bestJump
 * supplying the squares marked as best on the board the player faced.
 */
#include "terminal/AnalysisText.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text/Concat.h"
#include "teaching/StepText.h"
#include "terminal/DisplayText.h"
#include "terminal/ValueChart.h"

namespace karvel::terminal {

namespace {

constexpr std::size_t NUMBER_WIDTH = 3;
constexpr std::size_t SIDE_WIDTH = 5;
constexpr std::size_t COST_WIDTH = 4;
constexpr const char* JUMPS_HEADING = "Jumps";

// A text as wide as the column or wider still gets one space after it, so the next column never
// runs into it.
std::string padRight(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text + " ";
}

// A text wider than the column is kept whole and pushes the columns after it right; "12" in a
// width of 4 gives "  12".
std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// What perfect play from a position comes to, for a value of X's final score minus O's.
std::string valueLine(int value) {
    std::string outcome = "a draw";
    if (value != 0) {
        outcome = (value > 0 ? "X wins by " : "O wins by ") + std::to_string(std::abs(value));
    }
    return "Perfect play from here: " + outcome;
}

// "X 3 (worst turn 5)": the points of the final margin a side's turns gave away.
std::string sideLosses(const char* side, const SideLosses& losses) {
    // biggestMistake counts turns from 0, the list from 1.
    std::string text = common::text::concat(side, " ", std::to_string(losses.lost));
    if (losses.biggestMistake) {
        text += " (worst turn " + std::to_string(*losses.biggestMistake + 1) + ")";
    }
    return text;
}

// The jumps column fits this game's longest turn, so that a narrow terminal keeps the costs.
std::size_t jumpsWidth(const GameAnalysis& analysis) {
    std::size_t longest = std::string(JUMPS_HEADING).size();
    for (const AnalysedTurn& turn : analysis.turns) {
        longest = std::max(longest, stepsText(turn.steps).size());
    }
    // One more than the longest text, so a space is always left before the cost column.
    return longest + 1;
}

std::string turnLine(std::size_t number, const AnalysedTurn& turn, std::size_t jumps) {
    std::string line =
        padLeft(std::to_string(number), NUMBER_WIDTH) + "  " +
        padRight(common::text::concat("(", pieceToString(turn.team), ")"), SIDE_WIDTH) +
        padRight(stepsText(turn.steps), jumps) + padLeft(std::to_string(turn.cost), COST_WIDTH);
    if (!turn.bestInstead.empty()) {
        line += "  " + stepsText(turn.bestInstead);
    }
    return line;
}

// The two squares of the jump perfect play made where the turn went wrong; none when that was a
// pass.
std::vector<Position> bestJump(const AnalysedTurn& turn) {
    // The last step of bestInstead is the first best step where the turn went wrong; the steps
    // before it are the turn's own.
    if (turn.bestInstead.empty() || turn.bestInstead.back().isPass()) {
        return {};
    }
    const Move& jump = *turn.bestInstead.back().jump;
    return {jump.from, jump.to};
}

AnalysisEntry turnEntry(std::size_t number, const AnalysedTurn& turn, std::size_t jumps) {
    const std::string turnName =
        common::text::concat("turn ", std::to_string(number), " (", pieceToString(turn.team), ")");
    const std::vector<Position> best = bestJump(turn);
    AnalysisEntry entry;
    entry.line = turnLine(number, turn, jumps);
    // The board faced before the turn shows both the squares as played and the best jump; the
    // board after shows the played squares only.
    entry.faced = AnalysisBoard{"Before " + turnName + ":",
                                {{SquareMark::PLAYED, "played"}},
                                valueLine(turn.before),
                                boardToString(turn.boardBefore.board),
                                analysedTurnMarks(turn.marks, best)};
    if (!best.empty()) {
        entry.faced.legend.emplace_back(SquareMark::BEST, "best");
    }
    entry.after = AnalysisBoard{"After " + turnName + ":",
                                {{SquareMark::PLAYED, "played"}},
                                valueLine(turn.after),
                                boardToString(turn.boardAfter.board),
                                analysedTurnMarks(turn.marks, {})};
    return entry;
}

}  // namespace

AnalysisPage analysisPage(const GameAnalysis& analysis) {
    AnalysisPage page;
    // The opening's value, then each turn's value after it, so chart column k is the position
    // after turn k and lines up with entry k, entry 0 being the opening; three turns give four
    // values.
    std::vector<int> values{analysis.value};
    for (const AnalysedTurn& turn : analysis.turns) {
        values.push_back(turn.after);
    }
    ValueChart chart = valueChart(values);
    page.chart = std::move(chart.rows);
    page.chartFirstColumn = chart.firstColumn;
    page.losses =
        "Cost of mistakes: " + sideLosses("X", analysis.x) + ", " + sideLosses("O", analysis.o);

    const std::size_t jumps = jumpsWidth(analysis);
    page.heading = padLeft("#", NUMBER_WIDTH) + "  " + padRight("Side", SIDE_WIDTH) +
                   padRight(JUMPS_HEADING, jumps) + padLeft("Cost", COST_WIDTH) + "  Best instead";
    // With no turns there is no board before a first turn, so a new game's board stands for the
    // opening.
    const Board opening = analysis.turns.empty() ? Board::newGame() : analysis.turns[0].boardBefore;
    page.entries.push_back(AnalysisEntry{
        padLeft("", NUMBER_WIDTH) + "  The opening",
        AnalysisBoard{
            "The opening:", {}, valueLine(analysis.value), boardToString(opening.board), {}},
        std::nullopt});
    // A turn index, unlike page.costliest, which counts entries and so is one more because the
    // opening is entry 0.
    std::size_t costliest = 0;
    for (std::size_t i = 0; i < analysis.turns.size(); ++i) {
        page.entries.push_back(turnEntry(i + 1, analysis.turns[i], jumps));
        // The strict comparison keeps the first of equal costs: costs 0, 2, 2 give turn index 1,
        // shown as entry 2.
        if (analysis.turns[i].cost > analysis.turns[costliest].cost) {
            costliest = i;
        }
    }
    // A game without a mistake opens at its start.
    const bool mistaken = !analysis.turns.empty() && analysis.turns[costliest].cost > 0;
    page.costliest = mistaken ? costliest + 1 : 0;
    page.help = "←/→ Home/End: turns | Space: before/after | others: back";
    return page;
}

}  // namespace karvel::terminal
