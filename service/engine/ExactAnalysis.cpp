#include "ExactAnalysis.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "IslandScore.h"
#include "RequestState.h"
#include "Solver.h"

namespace karvel::service::engine {

namespace {

// A game replayed from the opening: the state and the team to move in it. The state alone does
// not say which team moves, and a jump keeps the same team to move only mid-chain.
struct Replay {
    GameState state;
    Piece team = kFirstTeam;
};

// A legal step of a replay and the replay it leads to.
struct Choice {
    Step step;
    Replay after;
};

Replay afterJump(const Replay& replay, const Jump& jump) {
    const GameState after = stateAfterJump(replay.state, jump);
    return Replay{after,
                  after.chain != GameState::kNoChain ? replay.team : opposingTeamOf(replay.team)};
}

// Every legal step: each jump, then the pass when mid-chain. None once the game is over.
std::vector<Choice> choicesOf(const Replay& replay) {
    std::vector<Choice> choices;
    for (const Jump& jump : listJumps(replay.state)) {
        choices.push_back(Choice{Step::jumpOf(replay.team, moveOf(jump)), afterJump(replay, jump)});
    }
    if (replay.state.chain != GameState::kNoChain) {
        choices.push_back(Choice{Step::passOf(replay.team), Replay{stateAfterPass(replay.state),
                                                                   opposingTeamOf(replay.team)}});
    }
    return choices;
}

Replay afterStep(const Replay& replay, const Step& step, std::size_t index) {
    const std::string where = "step " + std::to_string(index) + ": ";
    const std::vector<Choice> choices = choicesOf(replay);
    if (choices.empty()) {
        throw std::invalid_argument(where + "the game is already over");
    }
    if (step.team != replay.team) {
        throw std::invalid_argument(where + "it is team " + std::to_string(replay.team) +
                                    "'s turn");
    }
    const auto chosen = std::find_if(choices.begin(), choices.end(),
                                     [&step](const Choice& choice) { return choice.step == step; });
    if (chosen == choices.end()) {
        throw std::invalid_argument(where + (step.isPass() ? "a pass is allowed only mid-chain"
                                                           : "the rules do not allow that jump"));
    }
    return chosen->after;
}

int forX(Piece team, int value) {
    return team == kFirstTeam ? value : -value;
}

// An exact value, given `search(alpha, beta)`, fail-soft like the Solver's. The first search is
// in the narrow window around `guess`, where values mostly are (a game's value seldom moves from
// one step to the next), which cuts far more than the full window; only when the value lies
// outside does a second search run, on that side of the bound found.
template <class Search>
int exactValueNear(int guess, Search&& search) {
    const int bound = search(guess - 1, guess + 1);
    if (bound <= guess - 1) {
        return search(-kValueLimit, bound + 1);
    }
    if (bound >= guess + 1) {
        return search(bound - 1, kValueLimit);
    }
    return bound;
}

// Values for the team to move in `state`.
int stateValueNear(Solver& solver, const GameState& state, int guess) {
    return exactValueNear(
        guess, [&](int alpha, int beta) { return solver.valueWithin(state, alpha, beta); });
}

int choiceValueNear(Solver& solver, const GameState& after, int guess) {
    return exactValueNear(
        guess, [&](int alpha, int beta) { return solver.valueForMover(after, alpha, beta); });
}

}  // namespace

AnalysedGame analyseGame(const std::vector<Step>& steps, TranspositionTable& table) {
    Solver solver(table);
    Replay replay{openingState(), kFirstTeam};
    AnalysedGame game;
    game.value = stateValueNear(solver, replay.state, 0);  // X is to move
    int before = game.value;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Replay next = afterStep(replay, steps[i], i);
        AnalysedStep analysed{steps[i], before, before, {}};
        // A step keeps the mover's value v exactly when it is worth at least v: a null window
        // around v answers that without finding how much less the others are worth.
        const int moverValue = forX(replay.team, before);
        for (const Choice& choice : choicesOf(replay)) {
            if (solver.valueForMover(choice.after.state, moverValue - 1, moverValue) >=
                moverValue) {
                analysed.best.push_back(choice.step);
            }
        }
        if (std::find(analysed.best.begin(), analysed.best.end(), steps[i]) ==
            analysed.best.end()) {
            analysed.after =
                forX(next.team, stateValueNear(solver, next.state, forX(next.team, before)));
        }
        before = analysed.after;
        game.steps.push_back(std::move(analysed));
        replay = next;
    }
    return game;
}

Hint hintFor(const std::string& boardText, Piece team, std::optional<Position> chainFrom,
             TranspositionTable& table) {
    const Replay replay{checkedRequestState(boardText, team, chainFrom), team};
    Solver solver(table);
    Hint hint;
    const int guess = stateValueNear(solver, replay.state, 0);
    hint.value = -kValueLimit;
    for (const Choice& choice : choicesOf(replay)) {
        const int value = choiceValueNear(solver, choice.after.state, guess);
        hint.value = std::max(hint.value, value);
        hint.moves.push_back(StepValue{choice.step, value});
    }
    return hint;
}

}  // namespace karvel::service::engine
