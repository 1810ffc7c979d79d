#pragma once

#include <functional>
#include <string>
#include <vector>

// Arrow-key menus: Down/Up move the highlight, Enter chooses, Esc leaves (answer EXIT), "r"
// shows the rules and returns to the menu as it was.
namespace karvel::terminal {

// Run while a menu stays up, when the player presses the key of a question that offers it; give
// the line to show under the menu from then on ("" for none).
using NoteAction = std::function<std::string()>;

// The keys a question offers beyond those of every menu; an action not given is not offered.
struct OfferedKeys {
    NoteAction hint;
    NoteAction analysis;
    // Backspace or Left answers BACK.
    bool back = false;
};

// The chosen label, EXIT, or "" when Enter is pressed on a menu without items. Shown in the
// creation panel, with the item at `highlighted` highlighted first; a `note` stands on one line
// under the items, a blank line between, for as long as the menu is shown.
std::string showCreateChoices(const std::vector<std::string>& labels, const std::string& note = "",
                              std::size_t highlighted = 0, const OfferedKeys& offered = {});

// A menu of `labels` in the play panel, under the text written there; answers as
// showCreateChoices, or WITHDRAWN when the screen's idle action withdraws the question.
std::string showPlayChoices(const std::vector<std::string>& labels);

// "Create", "Join", "Watch", then "Resume" when `resumable`, which is then highlighted first, being
// what a player who lost a game most likely wants; with a note as above.
std::string askCreateOrJoin(bool resumable = false, const std::string& note = "");
std::string askAiLevel();       // "Easy", "Medium", "Hard"
std::string askOpponentType();  // "AI", "Human"
std::string askSide();          // "X (Goes first)", "O (Goes second)"
// "Yes", "No"; "a" runs `onAnalysis`, when given.
std::string askYesNo(const NoteAction& onAnalysis = {});
// `sameAgain` (highlighted), "Yes", "No"; "a" runs `onAnalysis`, when given.
std::string askPlayAgain(const std::string& sameAgain, const NoteAction& onAnalysis = {});

// Told the choice index of the highlighted item (a square's, or PASS_CHOICE) when the menu shows
// and whenever the highlight moves.
using HighlightCallback = std::function<void(int choiceIndex)>;

// A menu of squares (by choice index, in the given order), then "Pass" when `canPass`; shown in
// the play panel, the square `highlighted` highlighted first when it is offered. Gives the chosen
// square's index, PASS_CHOICE, EXIT_CHOICE, or BACK_CHOICE when `canGoBack`. "h" runs `onHint`,
// when given.
int showPositionChoices(const std::vector<int>& indices, bool canPass,
                        const HighlightCallback& onHighlight = {}, const NoteAction& onHint = {},
                        int highlighted = -1, bool canGoBack = false);

}  // namespace karvel::terminal
