// A fail-over drill: games played through the service while a fault strikes its database, then
// every stored game checked against the replies its players were given.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace karvel::service::server::testing {

struct DrillOptions {
    unsigned short port = 0;  // the service, or the balancer in front of it, on 127.0.0.1
    std::string caFile;       // verifies its certificate for the name localhost
    std::string databaseUri;  // where the stored games are read back once play is over
    // Threads playing games between two people, and against the AI at its easiest level, each
    // a game after another until the drill ends.
    int humanTables = 3;
    int aiTables = 3;
    int movesBefore = 4;  // acknowledged replies on every thread before the fault strikes
    int movesAfter = 6;   // and to requests sent after it
    std::chrono::seconds limit{180};  // for the whole drill
};

struct DrillReport {
    // From the fault (its command's end) to the first move, of any game, sent since and answered
    // 200; negative if none was.
    double secondsToFirstMove = -1;
    // Replies other than 200 by status, 0 meaning no reply at all (connection failed or cut).
    std::map<int, int> refusals;
    std::chrono::milliseconds slowestRefusal{0};
    std::chrono::milliseconds slowestReply{0};  // of any status, answered at all
    double playSeconds = 0;                     // from the first request of play to the last reply
    int acknowledged = 0;               // replies answered 200 that changed or showed a game
    int lost = 0;                       // of those, the ones the stored games do not show
    std::vector<std::string> problems;  // anything wrong, one line each

    bool passed() const { return problems.empty() && lost == 0; }
    std::string summary() const;
};

// Plays games on threads, runs `fault` once every thread has had movesBefore acknowledged
// replies, plays on until every thread has had movesAfter more to requests sent after it, and
// compares each stored board and history with the players' replies. A
// reply other than 200 is settled as a player's client settles it when resuming: by polling the
// game until it answers, never by sending the move again.
DrillReport runFailoverDrill(const DrillOptions& options, const std::function<void()>& fault);

}  // namespace karvel::service::server::testing
