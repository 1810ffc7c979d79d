/*
 * Declares the gtest fixture, which owns a temporary directory and one service process running in
 * it. Seat carries what a player's requests need: game id, player id and team. Calling start again
 * restarts the service on the same directory and its database.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Position.h"
#include "ServiceProcess.h"

namespace karvel::service::server::testing {

struct Seat {
    std::string gameId;
    std::string player;
    // 0 when no team is known.
    Piece team = 0;
};

// A running service with short time-outs and two network threads, and helpers for requests.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    // A test that passes its own list replaces these defaults rather than adding to them.
    void start(std::vector<std::string> extra = {"--timeout", "2", "--threads", "2"});

    Seat create(Piece team) const;
    Seat join(const std::string& gameId) const;
    HttpReply get(const std::string& gameId) const;
    HttpReply move(const Seat& seat, const Move& move) const;
    HttpReply aiMove(const Seat& seat, int level) const;
    HttpReply pass(const Seat& seat) const;

    TempDir dir_;
    std::unique_ptr<ServiceProcess> service_;
};

std::string moveBody(const std::string& player, const Move& move);

}  // namespace karvel::service::server::testing
