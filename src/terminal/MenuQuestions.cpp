// The fixed questions of the creation panel, declared in Menus.h beside the menu routine.
#include "terminal/Menus.h"

// The fixed questions of the creation panel; their labels are also the answers compared by the
// display.
namespace karvel::terminal {

std::string askCreateOrJoin(bool resumable, const std::string& note) {
    std::vector<std::string> labels{"Create", "Join", "Watch"};
    if (resumable) {
        labels.emplace_back("Resume");
    }
    return showCreateChoices(labels, note, resumable ? labels.size() - 1 : 0);
}

std::string askAiLevel() {
    return showCreateChoices({"Easy", "Medium", "Hard"});
}

std::string askOpponentType() {
    return showCreateChoices({"AI", "Human"});
}

std::string askSide() {
    return showCreateChoices({"X (Goes first)", "O (Goes second)"});
}

std::string askYesNo(const NoteAction& onAnalysis) {
    return showCreateChoices({"Yes", "No"}, "", 0, {{}, onAnalysis});
}

std::string askPlayAgain(const std::string& sameAgain, const NoteAction& onAnalysis) {
    return showCreateChoices({sameAgain, "Yes", "No"}, "", 0, {{}, onAnalysis});
}

}  // namespace karvel::terminal
