/*
 * Resolves what the user typed into a game id and fetches a game's analysis, each through a
 * server::Api callback that fills a local value the function then returns.
 */
#include "GameLookup.h"

#include <exception>

#include "FailureText.h"
#include "common/code/ShortCode.h"
#include "common/uuid/Uuid.h"
#include "error/ApiError.h"
#include "teaching/AnalysisReply.h"

namespace karvel {

std::string lookUpGameId(server::Api& api, const std::string& idOrCode) {
    const std::optional<std::string> code = common::code::normaliseShortCode(idOrCode);
    // Text that does not normalise to a short code, or that is a version 4 UUID, is returned as
    // the id without asking the service.
    if (!code || common::uuid::Uuid::isV4(idOrCode)) {
        return idOrCode;
    }
    std::string id;
    api.code(*code, [&id](const server::GameRecord* game, const server::GameRecord* rejection) {
        if (rejection != nullptr) {
            // A refusal is thrown as ApiError carrying the service's message.
            throw error::ApiError(rejection->text("message"));
        }
        id = game->text("id");
    });
    return id;
}

AnalysisOutcome fetchAnalysis(server::Api& api, const std::string& gameId) {
    try {
        AnalysisOutcome outcome;
        api.analysis(gameId, [&outcome](const server::GameRecord* reply,
                                        const server::GameRecord* rejection) {
            if (rejection != nullptr) {
                outcome.failure = "No analysis: " + rejection->text("message");
            } else {
                outcome.analysis = analyseReply(readAnalysisReply(reply->value()));
            }
        });
        return outcome;
    } catch (...) {
        return AnalysisOutcome{std::nullopt,
                               "No analysis: " + failureText(std::current_exception())};
    }
}

}  // namespace karvel
