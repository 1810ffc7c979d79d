#pragma once

#include <string>

#include "common/errors/Error.h"

namespace karvel::error {

// An analysis or hint reply of the service that cannot be read or does not fit the game.
class AnalysisReplyError : public common::errors::Error {
public:
    static constexpr const char* TYPE = "KARVEL_ANALYSIS_REPLY_ERROR";

    explicit AnalysisReplyError(const std::string& detail)
        : Error(TYPE, "The service's analysis cannot be used: " + detail) {}
};

}  // namespace karvel::error
