/*
 * Turns each game-service operation into one request on the request layer, with the URL built from
 * the base plus a path made of the ids. Game operations go through getGame or postGame, which
 * attach handleGameResponse to decode the reply and choose the callback's game or error slot.
 * checkStatus and leave set their own handlers instead, since they want a yes or no, or nothing at
 * all. Only the base URL and the request layer are kept between calls.
 */
#include "server/Api.h"

#include <string_view>
#include <utility>

namespace karvel::server {

using browser::api::ApiResponse;
using browser::api::RequestOptions;
using common::serializer::object::Json;
using common::serializer::object::JsonValue;

Api::Api(browser::api::ApiInterface& api, std::string url) : api(api), url(std::move(url)) {}

void Api::checkStatus(const StatusCallback& callback) {
    RequestOptions options;
    options.url = url + "/status";
    // Both lambdas hold the caller's callback by reference, which holds only because the request
    // layer answers before get returns. Any status below 400 counts as available, and a rejected
    // request gives false instead of throwing.
    options.onResponse = [&callback](ApiResponse& response) { callback(response.status < 400); };
    options.onReject = [&callback](ApiResponse&) { callback(false); };
    api.get(options);
}

void Api::create(const JsonValue& data, const GameCallback& callback) {
    postGame("/create", data, callback);
}

void Api::join(const std::string& gameId, const GameCallback& callback) {
    getGame("/game/" + gameId + "/join", callback);
}

void Api::aiJoin(const std::string& gameId, const GameCallback& callback) {
    getGame("/game/" + gameId + "/ai/join", callback);
}

void Api::get(const std::string& gameId, const GameCallback& callback) {
    getGame("/game/" + gameId, callback);
}

void Api::move(const std::string& gameId, const JsonValue& data, const GameCallback& callback) {
    postGame("/game/" + gameId + "/move", data, callback);
}

void Api::aiMove(const std::string& gameId, const JsonValue& data, const GameCallback& callback) {
    postGame("/game/" + gameId + "/ai/move/", data, callback);
}

void Api::pass(const std::string& gameId, const std::string& playerId,
               const GameCallback& callback) {
    getGame("/game/" + gameId + "/pass/" + playerId, callback);
}

void Api::analysis(const std::string& gameId, const GameCallback& callback) {
    getGame("/game/" + gameId + "/analysis", callback);
}

void Api::hint(const std::string& gameId, const std::string& playerId,
               const GameCallback& callback) {
    getGame("/game/" + gameId + "/hint/" + playerId, callback);
}

void Api::leave(const std::string& gameId, const std::string& playerId,
                std::chrono::milliseconds timeLimit) {
    RequestOptions options;
    options.url = url + "/game/" + gameId + "/leave/" + playerId;
    // Empty handlers: neither a reply nor a rejection is read, so no outcome reaches the caller.
    options.onResponse = [](ApiResponse&) {};
    options.onReject = [](ApiResponse&) {};
    options.timeLimit = timeLimit;
    api.get(options);
}

void Api::code(const std::string& code, const GameCallback& callback) {
    getGame("/code/" + code, callback);
}

void Api::presence(const std::string& gameId, const std::string& playerId,
                   const GameCallback& callback) {
    getGame("/game/" + gameId + "/presence/" + playerId, callback);
}

void Api::claim(const std::string& gameId, const std::string& playerId,
                const GameCallback& callback) {
    getGame("/game/" + gameId + "/claim/" + playerId, callback);
}

std::string Api::watchPage(const std::string& idOrCode) const {
    // The pages live beside the requests: ".../api" becomes ".../watch/" and the game.
    constexpr std::string_view requests = "/api";
    const std::string_view base(url);
    // A base such as "host/api" gives "host/watch/K7QX-M2PD"; a base not ending in "/api" is kept
    // whole. Only a final "/api" is cut, never one in the middle of the path.
    const std::string_view site =
        base.ends_with(requests) ? base.substr(0, base.size() - requests.size()) : base;
    return std::string(site) + "/watch/" + idOrCode;
}

browser::api::ResponseCallback Api::handleGameResponse(GameCallback callback) {
    // The callback is moved into the returned handler, which runs after this function has
    // returned. The reply is decoded before the status is looked at, so an error body that is not
    // JSON throws instead of reaching the callback. The GameRecord lives only for this call, so
    // the pointers handed to the callback are valid only during it.
    return [callback = std::move(callback)](ApiResponse& response) {
        const GameRecord reply(Json().decode(response.data));
        if (response.status < 400) {
            callback(&reply, nullptr);
        } else {
            callback(nullptr, &reply);
        }
    };
}

void Api::getGame(const std::string& path, const GameCallback& callback) {
    RequestOptions options;
    options.url = url + path;
    options.onResponse = handleGameResponse(callback);
    api.get(options);
}

void Api::postGame(const std::string& path, const JsonValue& data, const GameCallback& callback) {
    RequestOptions options;
    options.url = url + path;
    // The body is the JSON text of data; only postGame sends one.
    options.data = Json().encode(data);
    options.onResponse = handleGameResponse(callback);
    api.post(options);
}

}  // namespace karvel::server
