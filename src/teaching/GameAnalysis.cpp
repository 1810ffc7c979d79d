/*
 * Checks an analysis reply against the rules and groups its steps into turns for teaching.
 * analyseReply first checks that the values carry on from step to step. It then replays every
 * step, and every named best step, on a fresh board through Replay, refusing any that the rules do
 * not allow. The steps of one chain of jumps share one turn, which records the boards around it,
 * the squares to mark, the points it cost and the best line from where it first went wrong. The
 * costs are then summed per team.
 */
#include "teaching/GameAnalysis.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "error/AnalysisReplyError.h"

namespace karvel {

namespace {

constexpr Piece kFirstTeam = 2;  // X opens

[[noreturn]] void refuse(const std::string& detail) {
    throw error::AnalysisReplyError(detail);
}

// A game replayed by the rules: the board, the team to move, and mid-chain the square of the
// piece that may jump on (its team may also pass).
struct Replay {
    Board board = Board::newGame();
    Piece team = kFirstTeam;
    std::optional<Position> chain;

    // Mid-chain the game is never over, since the chaining team may still pass.
    bool over() const { return !chain && !board.hasAnyMoreMoves(team); }

    // Why `step` cannot be taken here, or "" when it can.
    std::string faultOf(const GameStep& step) const {
        if (over()) {
            return "comes after the end of the game";
        }
        if (step.team != team) {
            return "is not by the team to move";
        }
        if (step.isPass()) {
            // A pass is legal only inside a chain, where it ends the turn.
            return chain ? "" : "passes outside a chain of jumps";
        }
        if (chain && !(step.jump->from == *chain)) {
            return "does not go on from the square where the chain stands";
        }
        if (board.pieceAt(step.jump->from) != team || !board.isValidMove(*step.jump)) {
            return "is a jump the rules do not allow";
        }
        return "";
    }

    void take(const GameStep& step) {
        if (!step.isPass()) {
            board.move(*step.jump);
            // A landing square with moves left opens a chain, and the same team moves again.
            // Otherwise, or after a pass, the turn goes to the other team.
            if (!board.getMoves(step.jump->to).empty()) {
                chain = step.jump->to;
                return;
            }
        }
        chain.reset();
        team = opposingTeamOf(team);
    }
};

// A value for X seen from `team`'s side.
int forTeam(Piece team, int value) {
    return team == kFirstTeam ? value : -value;
}

void checkValuesFollowOn(const AnalysisReply& reply) {
    int expected = reply.value;
    for (std::size_t i = 0; i < reply.steps.size(); ++i) {
        const ValuedStep& step = reply.steps[i];
        if (step.before != expected) {
            refuse("step " + std::to_string(i + 1) + " starts from another value than the last");
        }
        // Values are X's margin, so the sign flips for O. An O step from 3 to 1 compares -1
        // against -3 and is refused as raising O's value.
        if (forTeam(step.step.team, step.after) > forTeam(step.step.team, step.before)) {
            refuse("step " + std::to_string(i + 1) + " raises its player's value");
        }
        expected = step.after;
    }
}

void checkLegal(const Replay& replay, const GameStep& step, const std::string& what) {
    const std::string fault = replay.faultOf(step);
    if (!fault.empty()) {
        refuse(what + " " + fault);
    }
}

// Keeps a list of squares in board order, as marks are drawn: row "A" first, left to right.
void addInBoardOrder(std::vector<Position>& squares, const Position& square) {
    const auto later = std::find_if(squares.begin(), squares.end(), [&](const Position& p) {
        return p.y > square.y || (p.y == square.y && p.x > square.x);
    });
    squares.insert(later, square);
}

void markJump(TurnSquares& marks, const Move& jump) {
    // Only the first jump of a turn marks the square the piece left.
    if (marks.left.empty()) {
        marks.left.push_back(jump.from);
    }
    addInBoardOrder(marks.landed, jump.to);
    addInBoardOrder(marks.taken, Board::midPoint(jump.from, jump.to));
}

void countLoss(SideLosses& side, const std::vector<AnalysedTurn>& turns, std::size_t turn) {
    side.lost += turns[turn].cost;
    if (turns[turn].cost > 0 &&
        (!side.biggestMistake || turns[turn].cost > turns[*side.biggestMistake].cost)) {
        side.biggestMistake = turn;
    }
}

}  // namespace

GameAnalysis analyseReply(const AnalysisReply& reply) {
    checkValuesFollowOn(reply);
    GameAnalysis analysis;
    analysis.value = reply.value;
    Replay replay;
    for (std::size_t i = 0; i < reply.steps.size(); ++i) {
        const ValuedStep& valued = reply.steps[i];
        const std::string name = "step " + std::to_string(i + 1);
        checkLegal(replay, valued.step, name);
        for (std::size_t b = 0; b < valued.best.size(); ++b) {
            checkLegal(replay, valued.best[b], name + " best " + std::to_string(b + 1));
        }
        // A step taken with no chain pending opens a new turn; chain steps are added to the last
        // one.
        if (!replay.chain) {
            AnalysedTurn turn;
            turn.team = valued.step.team;
            turn.before = valued.before;
            turn.boardBefore = replay.board;
            analysis.turns.push_back(std::move(turn));
        }
        AnalysedTurn& turn = analysis.turns.back();
        const bool costly = valued.after != valued.before;
        if (costly && turn.bestInstead.empty()) {
            if (valued.best.empty()) {
                refuse(name + " cost points but names no best step");
            }
            // The best line is the steps before the first costly one, with the service's first
            // best step in its place. Later costly steps of the same turn do not replace it.
            turn.bestInstead = turn.steps;
            turn.bestInstead.push_back(valued.best.front());
        }
        turn.steps.push_back(valued.step);
        if (!valued.step.isPass()) {
            markJump(turn.marks, *valued.step.jump);
        }
        turn.after = valued.after;
        // The cost is seen from the mover's side: an X turn going from 2 to -1 costs 3.
        turn.cost = forTeam(turn.team, turn.before) - forTeam(turn.team, turn.after);
        replay.take(valued.step);
        turn.boardAfter = replay.board;
    }
    for (std::size_t t = 0; t < analysis.turns.size(); ++t) {
        countLoss(analysis.turns[t].team == kFirstTeam ? analysis.x : analysis.o, analysis.turns,
                  t);
    }
    return analysis;
}

}  // namespace karvel
