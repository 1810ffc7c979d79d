/*
 * Turns an exception held in a std::exception_ptr into text or a yes/no answer by rethrowing it
 * and letting the catch clauses sort it by type. failureText reports any failure, isFailedRequest
 * picks out request failures, and refusalText gives the service's own words for a 4xx reply.
 */
#include "FailureText.h"

#include "browser/api/Error.h"
#include "common/errors/Error.h"
#include "common/serializer/object/Json.h"

namespace karvel {

std::string failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const common::errors::Error& error) {
        return error.message;
    } catch (const browser::api::Error& error) {
        return error.message;
    } catch (const std::exception& error) {
        return error.what();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text == nullptr ? "unknown failure" : text;
    } catch (...) {
        return "unknown failure";
    }
}

bool isFailedRequest(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const browser::api::Error&) {
        return true;
    } catch (const common::serializer::object::JsonValue::parse_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<std::string> refusalText(const std::exception_ptr& failure) {
    constexpr std::int32_t FIRST_REFUSAL = 400;
    constexpr std::int32_t FIRST_SERVICE_FAILURE = 500;
    try {
        std::rethrow_exception(failure);
    } catch (const browser::api::Error& error) {
        // Statuses below 400, and 500 and above, are not refusals and give none.
        if (error.status < FIRST_REFUSAL || error.status >= FIRST_SERVICE_FAILURE) {
            return std::nullopt;
        }
        const auto reply = common::serializer::object::JsonValue::parse(error.body, nullptr, false);
        // For example, a 404 whose body is {"message":"Game is full"} gives that text; a body
        // without a non-empty string message gives the fixed text below.
        if (reply.is_object() && reply.contains("message") && reply["message"].is_string() &&
            !reply["message"].get<std::string>().empty()) {
            return reply["message"].get<std::string>();
        }
        return "The service refused the request (" + error.message + ")";
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace karvel
