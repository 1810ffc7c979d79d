/*
 * Converts between the menus' labels and choice indices: squares are x + 8 * y, with further
 * indices for pass, exit and back; also builds a position menu's labels from square indices.
 */
#include "terminal/ChoiceLabels.h"

namespace karvel::terminal {

namespace {

constexpr int COLUMNS = 8;
constexpr int SQUARES = 32;

}  // namespace

std::string getChoice(int index) {
    if (index < 0 || index >= SQUARES) {
        index = 0;
    }
    // Index 10 gives x 2, y 1.
    return squareName(Position{index % COLUMNS, index / COLUMNS});
}

int getChoiceIndex(const std::string& label) {
    if (label == PASS_LABEL) {
        return PASS_CHOICE;
    }
    if (label == EXIT) {
        return EXIT_CHOICE;
    }
    if (label == BACK) {
        return BACK_CHOICE;
    }
    if (label.size() == 2 && label[0] >= '1' && label[0] <= '8' && label[1] >= 'A' &&
        label[1] <= 'D') {
        // The digit gives the column x and the letter the row y: "3B" gives 2 + 8 * 1 = 10.
        return (label[0] - '1') + COLUMNS * (label[1] - 'A');
    }
    // Unknown text comes back as 0, the same index as "1A".
    return 0;
}

std::vector<std::string> positionMenuLabels(const std::vector<int>& indices, bool canPass) {
    std::vector<std::string> labels;
    labels.reserve(indices.size() + 1);
    for (const int index : indices) {
        labels.push_back(getChoice(index));
    }
    if (canPass) {
        labels.emplace_back(PASS_LABEL);
    }
    return labels;
}

}  // namespace karvel::terminal
