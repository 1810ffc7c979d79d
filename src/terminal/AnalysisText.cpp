#include "terminal/AnalysisText.h"

#include <string>
#include <vector>

#include "StepText.h"
#include "common/text/Concat.h"
#include "terminal/DisplayText.h"

namespace karvel::terminal {

namespace {

constexpr std::size_t NUMBER_WIDTH = 3;
constexpr std::size_t SIDE_WIDTH = 5;
// The longest turn that fits: a chain of three jumps and a pass, "1A to 3C to 5A to 7C, Pass".
constexpr std::size_t JUMPS_WIDTH = 27;
constexpr std::size_t COST_WIDTH = 4;

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text + " ";
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string points(int count) {
    return std::to_string(count) + (count == 1 ? " point" : " points");
}

// "X wins by 2", "O wins by 1" or "a draw", for a value of X's score minus O's.
std::string outcome(int value) {
    if (value == 0) {
        return "a draw";
    }
    return (value > 0 ? "X wins by " : "O wins by ") + std::to_string(value > 0 ? value : -value);
}

// "(X) lost 3 points", then "  biggest mistake: turn 5 (2 points)" when it lost any.
void addLosses(std::vector<std::string>& lines, Piece team, const SideLosses& losses,
               const GameAnalysis& analysis) {
    lines.push_back(common::text::concat("(", pieceToString(team), ") lost ", points(losses.lost)));
    if (losses.biggestMistake) {
        lines.push_back(common::text::concat(
            "  biggest mistake: turn ", std::to_string(*losses.biggestMistake + 1), " (",
            points(analysis.turns[*losses.biggestMistake].cost), ")"));
    }
}

std::string turnLine(std::size_t number, const AnalysedTurn& turn) {
    std::string line =
        padLeft(std::to_string(number), NUMBER_WIDTH) + "  " +
        padRight(common::text::concat("(", pieceToString(turn.team), ")"), SIDE_WIDTH) +
        padRight(stepsText(turn.steps), JUMPS_WIDTH) +
        padLeft(std::to_string(turn.cost), COST_WIDTH);
    if (!turn.bestInstead.empty()) {
        line += "  " + stepsText(turn.bestInstead);
    }
    return line;
}

}  // namespace

AnalysisPage analysisPage(const GameAnalysis& analysis) {
    AnalysisPage page;
    page.summary = {
        "With perfect play from the opening: " + outcome(analysis.value),
        "Value: " + valueGraph(analysis) + " (X above, O below)",
        "",
    };
    addLosses(page.summary, 2, analysis.x, analysis);
    addLosses(page.summary, 1, analysis.o, analysis);
    page.heading = padLeft("#", NUMBER_WIDTH) + "  " + padRight("Side", SIDE_WIDTH) +
                   padRight("Jumps", JUMPS_WIDTH) + padLeft("Cost", COST_WIDTH) + "  Best instead";
    for (std::size_t i = 0; i < analysis.turns.size(); ++i) {
        const AnalysedTurn& turn = analysis.turns[i];
        page.turns.push_back(AnalysisTurnView{turnLine(i + 1, turn),
                                              boardToString(turn.boardAfter.board),
                                              boardMarks(turn.marks, {})});
        if (turn.cost > analysis.turns[page.costliest].cost) {
            page.costliest = i;
        }
    }
    page.help = "Left/Right, Home/End: turns | any other key: back";
    return page;
}

}  // namespace karvel::terminal
