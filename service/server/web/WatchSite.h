#pragma once

// The watch page of a game and its files, beside the API: "/watch/{id or code}" answers the page
// (404 with a page saying so for an unknown game), "/assets/{hash}/{name}" the files it loads.

#include <string>
#include <string_view>

#include "GameService.h"
#include "HttpMessage.h"

namespace karvel::service::server {

class WatchSite {
public:
    explicit WatchSite(GameService& games);

    // Whether the target is one of this site's rather than the API's.
    static bool serves(std::string_view target);
    // Files are in memory and answered on the network threads; a page looks its game up, and a
    // page named by a join code counts against the rate of code look-ups.
    static RequestClass classify(std::string_view method, std::string_view target);

    HttpResponse answer(const HttpRequest& request);

private:
    HttpResponse page(std::string_view game);

    GameService& games_;
};

}  // namespace karvel::service::server
