// The terminal display and the program's top level as the client's entry puts them together,
// with a failure that escapes once the screen is open and a key has been pressed. The client
// itself has no way left to let a failure escape, so this stands in for it.
#include <clocale>
#include <stdexcept>

#include "Board.h"
#include "RunMain.h"
#include "terminal/Screen.h"
#include "terminal/TerminalDisplay.h"

int main() {
    std::setlocale(LC_ALL, "");
    karvel::runMain([] {
        karvel::terminal::Display display;
        display.showBoard(2, true, 1, karvel::Board::newGame().board);
        karvel::terminal::waitPress();
        throw std::runtime_error("escaped after the key");
    });
    return 0;
}
