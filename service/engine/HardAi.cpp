#include "HardAi.h"

#include "Solver.h"

namespace karvel::service::engine {

TranspositionTable& sharedSolverTable() {
    static TranspositionTable table(kLog2SharedSolverTableEntries);
    return table;
}

AiOption chooseHardOption(const GameState& state, std::mt19937_64& rng) {
    Solver solver(sharedSolverTable());
    return chooseBestOption(state, solver, rng);
}

}  // namespace karvel::service::engine
