// The program's entry: the terminal display and the service client wired to the controller.
#include <clocale>

#include "Environment.h"
#include "GameManager.h"
#include "RunMain.h"
#include "browser/api/HttpApi.h"
#include "server/Api.h"
#include "terminal/Screen.h"
#include "terminal/TerminalDisplay.h"

int main() {
    // Texts reach the screen as UTF-8 in the user's locale; numbers keep the C form.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    karvel::runMain([] {
        karvel::browser::api::HttpApi http;
        karvel::server::Api api(http, karvel::Environment::API_URL);
        karvel::terminal::Display display;
        // The pauses between polls follow a change of the terminal's size at once.
        karvel::ProcessHooks hooks = karvel::ProcessHooks::real();
        hooks.sleep = karvel::terminal::idle;
        karvel::GameManager manager(api, display, hooks);
        manager.run();
    });
    return 0;
}
