#include "AbsentOpponent.h"

#include <exception>

#include "FailureText.h"
#include "error/ApiError.h"

namespace karvel {

namespace {

// The service reports a player's silence from min(15 s, its abandonment time) on and lets the
// other player claim the game from its abandonment time on, 60 s unless set otherwise. An
// absence first reported at under 15 s thus shows a shorter abandonment time, already over.
constexpr std::int32_t kReportedFrom = 15;
constexpr std::int32_t kServiceAbandonSeconds = 60;

constexpr std::int32_t kStateInPlay = 1;

// How long `team` has been silent, when the game reports it.
std::optional<std::int32_t> absenceOf(const server::GameRecord& game, std::int32_t team) {
    const server::GameRecord absent = game.record("absent");
    if (!absent.numberEquals("team", team) || !absent.has("seconds")) {
        return std::nullopt;
    }
    return absent.integer("seconds");
}

}  // namespace

AbsentOpponent::AbsentOpponent(server::Api& api, Display& display, Presence& presence)
    : api(api), display(display), presence(presence) {}

void AbsentOpponent::reset() {
    shown.reset();
    offerFrom.reset();
}

bool AbsentOpponent::onOpponentTurn(const server::GameRecord& game, const std::string& gameId,
                                    const std::string& playerId, std::int32_t opponent) {
    const std::optional<std::int32_t> seconds = absenceOf(game, opponent);
    if (!seconds) {
        onOtherPoll();
        return false;
    }
    if (!offerFrom) {
        offerEvery = *seconds < kReportedFrom ? *seconds : kServiceAbandonSeconds;
        offerFrom = offerEvery;
    }
    shown = seconds;
    display.showOpponentAbsence(seconds);
    if (*seconds < *offerFrom) {
        return false;
    }
    switch (display.offerClaim(*seconds,
                               [this, &gameId, opponent] { return stillAway(gameId, opponent); })) {
        case ClaimAnswer::CLAIM:
            return claim(gameId, playerId);
        case ClaimAnswer::KEEP_WAITING:
            offerFrom = shown.value_or(*seconds) + offerEvery;
            return false;
        case ClaimAnswer::WITHDRAWN:
            break;
    }
    return false;
}

void AbsentOpponent::onOtherPoll() {
    if (shown) {
        display.showOpponentAbsence(std::nullopt);
    }
    reset();
}

std::optional<std::int32_t> AbsentOpponent::stillAway(const std::string& gameId,
                                                      std::int32_t opponent) {
    presence.beat();
    try {
        std::optional<std::int32_t> seconds;
        api.get(gameId,
                [&seconds, opponent](const server::GameRecord* game, const server::GameRecord*) {
                    if (game != nullptr && game->numberEquals("state", kStateInPlay) &&
                        game->numberEquals("currentPlayer", opponent)) {
                        seconds = absenceOf(*game, opponent);
                    }
                });
        if (seconds) {
            shown = seconds;
        }
        return seconds;
    } catch (...) {
        // Out of reach for a moment: the offer stands, and the next poll tells.
        return shown;
    }
}

bool AbsentOpponent::claim(const std::string& gameId, const std::string& playerId) {
    bool claimed = false;
    try {
        api.claim(gameId, playerId,
                  [this, &claimed](const server::GameRecord*, const server::GameRecord* rejection) {
                      if (rejection != nullptr) {
                          display.displayError(error::ApiError(rejection->text("message")));
                      } else {
                          claimed = true;
                      }
                  });
    } catch (...) {
        // Refused (too early, or the opponent came back meanwhile): the service says why, and
        // play goes on; a lost connection is the play loop's.
        const std::optional<std::string> refusal = refusalText(std::current_exception());
        if (!refusal) {
            throw;
        }
        display.displayError(error::ApiError(*refusal));
    }
    if (claimed) {
        reset();
    } else {
        offerFrom = shown.value_or(0) + offerEvery;
    }
    return claimed;
}

}  // namespace karvel
