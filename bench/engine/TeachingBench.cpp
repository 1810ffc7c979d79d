// Teaching speed: a hint at every position of 100 seeded random games, and the analysis of each
// whole game, each timed alone so that the median and the 99th percentile are over positions or
// games (one repetition each; the aggregates are the figures).
// Run: build/<dir>/bench/engine/teaching_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "ExactAnalysis.h"
#include "HardAi.h"
#include "RandomPlayouts.h"

namespace {

namespace engine = karvel::service::engine;
using engine::testing::DecisionPoint;
using engine::testing::RandomGame;

constexpr int kGames = 100;

const std::vector<RandomGame>& randomGames() {
    static const std::vector<RandomGame> games = engine::testing::playRandomGames(kGames, 100);
    return games;
}

// Every position of the games where a player was to move, in the order the games reached them.
const std::vector<DecisionPoint>& hintPositions() {
    static const std::vector<DecisionPoint> positions = [] {
        std::vector<DecisionPoint> all;
        for (const RandomGame& game : randomGames()) {
            all.insert(all.end(), game.before.begin(), game.before.end());
        }
        return all;
    }();
    return positions;
}

double percentile99(const std::vector<double>& times) {
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

double largest(const std::vector<double>& times) {
    return *std::max_element(times.begin(), times.end());
}

// Times `work` alone; whatever the case needs beforehand (a fresh table) is made untimed.
template <class Work>
void timeOnce(benchmark::State& state, Work&& work) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

engine::Hint hintAt(const DecisionPoint& point, engine::TranspositionTable& table) {
    return engine::hintFor(point.board.toString(), point.team, point.chain, table);
}

// As the service gives them: one table for the whole process, positions in game order.
void hintWithTheSharedTable(benchmark::State& state) {
    static std::size_t next = 0;
    const DecisionPoint& point = hintPositions()[next++ % hintPositions().size()];
    timeOnce(state, [&] { benchmark::DoNotOptimize(hintAt(point, engine::sharedSolverTable())); });
}

// The worst case: a service that has just started, its table empty, for every position.
void hintWithAnEmptyTable(benchmark::State& state) {
    static std::size_t next = 0;
    const DecisionPoint& point = hintPositions()[next++ % hintPositions().size()];
    engine::TranspositionTable table(engine::kLog2SharedSolverTableEntries);
    timeOnce(state, [&] { benchmark::DoNotOptimize(hintAt(point, table)); });
}

// Cold: an empty table for each game.
void analysisWithAColdTable(benchmark::State& state) {
    static std::size_t next = 0;
    const RandomGame& game = randomGames()[next++ % randomGames().size()];
    engine::TranspositionTable table(engine::kLog2SharedSolverTableEntries);
    timeOnce(state, [&] { benchmark::DoNotOptimize(engine::analyseGame(game.steps, table)); });
}

// Warm: the table has just searched the same game (the game's own hints and moves, or an
// analysis asked for again).
void analysisWithAWarmTable(benchmark::State& state) {
    static std::size_t next = 0;
    static engine::TranspositionTable table(engine::kLog2SharedSolverTableEntries);
    const RandomGame& game = randomGames()[next++ % randomGames().size()];
    engine::analyseGame(game.steps, table);
    timeOnce(state, [&] { benchmark::DoNotOptimize(engine::analyseGame(game.steps, table)); });
}

// Between the two: one table for the process, each game analysed once after the games before.
void analysisWithTheSharedTable(benchmark::State& state) {
    static std::size_t next = 0;
    static engine::TranspositionTable table(engine::kLog2SharedSolverTableEntries);
    const RandomGame& game = randomGames()[next++ % randomGames().size()];
    timeOnce(state, [&] { benchmark::DoNotOptimize(engine::analyseGame(game.steps, table)); });
}

void registerTimedEach(const char* name, void (*function)(benchmark::State&), int times,
                       benchmark::TimeUnit unit) {
    benchmark::RegisterBenchmark(name, function)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(times)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("p99", percentile99)
        ->ComputeStatistics("max", largest)
        ->Unit(unit);
}

}  // namespace

int main(int argc, char** argv) {
    const int positions = static_cast<int>(hintPositions().size());
    registerTimedEach("hint/sharedTable", hintWithTheSharedTable, positions,
                      benchmark::kMillisecond);
    registerTimedEach("hint/emptyTable", hintWithAnEmptyTable, positions, benchmark::kMillisecond);
    registerTimedEach("analysis/coldTable", analysisWithAColdTable, kGames,
                      benchmark::kMillisecond);
    registerTimedEach("analysis/warmTable", analysisWithAWarmTable, kGames,
                      benchmark::kMillisecond);
    registerTimedEach("analysis/sharedTable", analysisWithTheSharedTable, kGames,
                      benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("positions", std::to_string(positions));
    benchmark::AddCustomContext("games", std::to_string(kGames));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
