/*
 * Builds parts of the scripted session: game replies as JSON text, process hooks that journal
 * sleeps and record exits against a fake clock, and the GameManager under test.
 */
#include "support/ControllerFixture.h"

#include "common/serializer/object/Json.h"

namespace karvel::scripted {

std::string gameReply(int state, int currentPlayer, const std::string& board, bool canPass) {
    common::serializer::object::JsonValue game;
    game["state"] = state;
    game["currentPlayer"] = currentPlayer;
    game["board"] = board;
    game["canPass"] = canPass;
    return common::serializer::object::Json().encode(game);
}

ProcessHooks ScriptedSession::fakeHooks() {
    return ProcessHooks{
        [this](int seconds) {
            journal.push_back("sleep " + std::to_string(seconds));
            if (clockRuns) {
                // Sleeps move the clock only after letClockRun; otherwise time stands still
                // however long the code sleeps.
                clock += std::chrono::seconds(seconds);
            }
        },
        [this](int status) { processExits.push_back(status); },
        &out,
        [this] { return clock; },
    };
}

void ScriptedSession::letClockRun() {
    clockRuns = true;
    display.secondPassed = [this] { clock += std::chrono::seconds(1); };
}

GameManager& ScriptedSession::makeManager() {
    // This answers the status check the constructor makes. Clearing the journal afterwards keeps
    // that check, and anything journaled earlier, out of what tests read.
    http.reply("/status", 200, "");
    manager = std::make_unique<GameManager>(api, display, fakeHooks());
    journal.clear();
    return *manager;
}

void ScriptedSession::runToExit() {
    EXPECT_THROW(manager->run(), ProgramExit);
}

std::vector<std::string> ScriptedSession::takeJournal() {
    std::vector<std::string> taken = std::move(journal);
    // A moved-from vector is valid but unspecified, so it is cleared before new entries go in.
    journal.clear();
    return taken;
}

}  // namespace karvel::scripted
