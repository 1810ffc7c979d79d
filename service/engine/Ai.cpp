#include "Ai.h"

#include <stdexcept>

#include "AiOptions.h"
#include "HardAi.h"
#include "HorizonSearch.h"
#include "RequestState.h"
#include "Step.h"

namespace karvel::service::engine {

namespace {

constexpr int kMediumJumpsAhead = 2;

GameState checkedState(const std::string& boardText, Piece team, std::optional<Position> chainFrom,
                       int level) {
    if (level < kEasy || level > kHard) {
        throw std::invalid_argument("the AI level must be 0, 1 or 2");
    }
    return checkedRequestState(boardText, team, chainFrom);
}

AiOption randomOption(const GameState& state, std::mt19937_64& rng) {
    const JumpList jumps = listJumps(state);
    std::uniform_int_distribution<int> pickJump(0, jumps.size - 1);
    const Jump jump = jumps.jumps[pickJump(rng)];
    const GameState after = stateAfterJump(state, jump);
    if (after.chain != GameState::kNoChain && std::bernoulli_distribution(0.5)(rng)) {
        return AiOption{jump, true, after};
    }
    return AiOption{jump, false,
                    after.chain != GameState::kNoChain ? stateAfterPass(after) : after};
}

}  // namespace

AiChoice chooseAiMove(const std::string& boardText, Piece team, std::optional<Position> chainFrom,
                      int level, std::mt19937_64& rng) {
    const GameState state = checkedState(boardText, team, chainFrom, level);
    const AiOption option = [&] {
        if (level == kEasy) {
            return randomOption(state, rng);
        }
        if (level == kMedium) {
            HorizonSearch search(kMediumJumpsAhead);
            return chooseBestOption(state, search, rng);
        }
        return chooseHardOption(state, rng);
    }();
    return AiChoice{moveOf(option.jump), option.keepJumping};
}

}  // namespace karvel::service::engine
