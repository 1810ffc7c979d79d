// The hint's best answer to each kind of move question, with its menu entry, its mark and its
// sentence.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "teaching/HintAdvice.h"

namespace karvel {
namespace {

HintMove jumpWorth(Position from, Position to, int value) {
    return HintMove{GameStep{2, Move{from, to}}, value};
}

HintMove passWorth(int value) {
    return HintMove{GameStep{2, std::nullopt}, value};
}

TEST(HintAdviceTest, TheBestChoiceForEachQuestion) {
    // 3C has a jump worth 0 and one worth -2; 2C one worth 3 and one worth 1.
    const HintReply start{3,
                          {jumpWorth({2, 2}, {2, 0}, 0), jumpWorth({2, 2}, {4, 0}, -2),
                           jumpWorth({1, 2}, {1, 0}, 1), jumpWorth({1, 2}, {3, 0}, 3)}};
    // Mid-chain on 4A: passing is worth more than either jump.
    const HintReply chain{
        2, {jumpWorth({3, 0}, {1, 2}, -1), jumpWorth({3, 0}, {5, 2}, 0), passWorth(2)}};
    const HintReply draw{0, {jumpWorth({2, 2}, {2, 0}, 0), jumpWorth({1, 2}, {1, 0}, 0)}};

    struct Case {
        const char* name;
        const HintReply& hint;
        std::optional<Position> piece;
        std::string choice;
        std::optional<Position> mark;
        int value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"which piece", start, std::nullopt, "2C", Position{1, 2}, 3, "Hint: 2C, you win by 3"},
        {"where the best piece lands", start, Position{1, 2}, "4A", Position{3, 0}, 3,
         "Hint: 2C to 4A, you win by 3"},
        {"where a worse piece lands", start, Position{2, 2}, "3A", Position{2, 0}, 0,
         "Hint: 3C to 3A leads to a draw"},
        {"pass in a chain", chain, Position{3, 0}, "Pass", std::nullopt, 2,
         "Hint: Pass, you win by 2"},
        {"equal pieces: the first in menu order", draw, std::nullopt, "3C", Position{2, 2}, 0,
         "Hint: 3C keeps a draw"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<HintAdvice> advice = adviseOnQuestion(test.hint, test.piece);
        ASSERT_TRUE(advice.has_value());
        EXPECT_EQ(advice->choice, test.choice);
        EXPECT_EQ(advice->mark, test.mark);
        EXPECT_EQ(advice->value, test.value);
        EXPECT_EQ(advice->text, test.text);
    }
}

TEST(HintAdviceTest, ALosingChoiceSaysByHowMuch) {
    const HintReply losing{-4, {jumpWorth({0, 2}, {0, 0}, -4), jumpWorth({0, 2}, {2, 0}, -6)}};
    const std::optional<HintAdvice> advice = adviseOnQuestion(losing, Position{0, 2});
    ASSERT_TRUE(advice.has_value());
    EXPECT_EQ(advice->text, "Hint: 1C to 1A, you lose by 4");
}

// A hint about another position than the question's: better no advice than a wrong one.
TEST(HintAdviceTest, NoAdviceWhenTheHintHasNoJumpForTheQuestion) {
    const HintReply chain{1, {jumpWorth({0, 2}, {0, 0}, 1), passWorth(0)}};
    EXPECT_FALSE(adviseOnQuestion(HintReply{0, {}}, std::nullopt).has_value());
    EXPECT_FALSE(adviseOnQuestion(HintReply{0, {passWorth(0)}}, std::nullopt).has_value());
    EXPECT_FALSE(adviseOnQuestion(chain, Position{5, 2}).has_value());
    EXPECT_TRUE(adviseOnQuestion(chain, Position{0, 2}).has_value());
}

}  // namespace
}  // namespace karvel
