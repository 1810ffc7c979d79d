// Reading the service's analysis and hint replies: every field of a good reply, and a clear
// refusal of each kind of malformed one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "error/AnalysisReplyError.h"
#include "teaching/AnalysisReply.h"
#include "teaching/GameAnalysis.h"

namespace karvel {
namespace {

using common::serializer::object::JsonValue;

// Builds a jump step for a team; a pass is built directly with std::nullopt as its move.
GameStep jump(Piece team, Position from, Position to) {
    return GameStep{team, Move{from, to}};
}

TEST(AnalysisReplyTest, ReadsEveryFieldOfAnAnalysis) {
    // The unknown "extra" field is skipped. The second best entry has no "team" and is read with
    // its step's team, 2. An "after" of -3.0 is accepted as the whole number -3.
    const AnalysisReply reply = readAnalysisReply(JsonValue::parse(R"({
        "value": 0, "extra": "ignored",
        "steps": [
            {"team": 2, "from": {"x": 0, "y": 2}, "to": {"x": 0, "y": 0}, "before": 0,
             "after": 0, "best": [{"team": 2, "from": {"x": 0, "y": 2}, "to": {"x": 0, "y": 0}},
                                  {"from": {"x": 1, "y": 2}, "to": {"x": 1, "y": 0}}]},
            {"team": 1, "pass": true, "before": 0, "after": -3.0, "best": [{"pass": true}]}
        ]})"));
    EXPECT_EQ(reply.value, 0);
    ASSERT_EQ(reply.steps.size(), 2u);
    EXPECT_EQ(reply.steps[0].step, jump(2, {0, 2}, {0, 0}));
    EXPECT_EQ(reply.steps[0].best,
              (std::vector<GameStep>{jump(2, {0, 2}, {0, 0}), jump(2, {1, 2}, {1, 0})}));
    // A pass reads as a step with no move; its best list may itself be a pass, which takes the
    // step's team, 1.
    EXPECT_EQ(reply.steps[1].step, (GameStep{1, std::nullopt}));
    EXPECT_EQ(reply.steps[1].before, 0);
    EXPECT_EQ(reply.steps[1].after, -3);
    EXPECT_EQ(reply.steps[1].best, (std::vector<GameStep>{GameStep{1, std::nullopt}}));
}

TEST(AnalysisReplyTest, ReadsEveryFieldOfAHint) {
    // The second move has neither a team nor a square, and is read as a pass by team 0.
    const HintReply reply = readHintReply(JsonValue::parse(R"({"value": 3, "moves": [
        {"team": 1, "from": {"x": 4, "y": 3}, "to": {"x": 2, "y": 1}, "value": 3},
        {"pass": true, "value": -1}]})"));
    EXPECT_EQ(reply.value, 3);
    ASSERT_EQ(reply.moves.size(), 2u);
    EXPECT_EQ(reply.moves[0].step, jump(1, {4, 3}, {2, 1}));
    EXPECT_EQ(reply.moves[0].value, 3);
    EXPECT_EQ(reply.moves[1].step, (GameStep{0, std::nullopt}));
    EXPECT_EQ(reply.moves[1].value, -1);
}

// The reply text, and a fragment that the refusal's message must contain. The message is matched
// as a substring, so a case names only the part that locates the fault.
struct RefusalCase {
    std::string json;
    const char* message;
};

template <class Reader>
void expectRefusals(Reader read, const std::vector<RefusalCase>& cases) {
    for (const RefusalCase& test : cases) {
        SCOPED_TRACE(test.json);
        try {
            read(JsonValue::parse(test.json));
            // Reached only when the reader returned normally for a reply that should have been
            // refused.
            ADD_FAILURE() << "no error";
        } catch (const error::AnalysisReplyError& failure) {
            EXPECT_NE(failure.message.find(test.message), std::string::npos) << failure.message;
            EXPECT_EQ(failure.type, "KARVEL_ANALYSIS_REPLY_ERROR");
        }
    }
}

// Each case breaks one thing in an otherwise good reply; the message names where.
TEST(AnalysisReplyTest, RefusesMalformedRepliesWithAClearMessage) {
    // The jump fields of a step without before, after or best, spliced into cases that then lack
    // just one of those.
    const std::string good = R"("team": 2, "from": {"x": 0, "y": 2}, "to": {"x": 0, "y": 0})";
    // Steps and best entries are counted from 1. A team must be 1 or 2, x 0 to 7 and y 0 to 3.
    // 1e12 is refused as not whole, the same as 0.5. "pass": "yes" is not taken as a pass, so that
    // step is read as a jump and fails on its missing "from".
    const std::vector<RefusalCase> analyses = {
        {"[]", "the reply is not a record"},
        {"null", "the reply is not a record"},
        {R"({"steps": []})", "the reply has no \"value\""},
        {R"({"value": "0", "steps": []})", "the reply \"value\" is not a number"},
        {R"({"value": 0.5, "steps": []})", "the reply \"value\" is not a whole number"},
        {R"({"value": 1e12, "steps": []})", "the reply \"value\" is not a whole number"},
        {R"({"value": 0})", "the reply has no \"steps\""},
        {R"({"value": 0, "steps": {}})", "the reply \"steps\" is not a list"},
        {R"({"value": 0, "steps": [7]})", "step 1 is not a record"},
        {R"({"value": 0, "steps": [{"from": {"x": 0, "y": 2}, "to": {"x": 0, "y": 0},
             "before": 0, "after": 0, "best": []}]})",
         "step 1 has no \"team\""},
        {R"({"value": 0, "steps": [{"team": 3, "pass": true, "before": 0, "after": 0,
             "best": []}]})",
         "step 1 \"team\" is not a whole number from 1 to 2"},
        {R"({"value": 0, "steps": [{"team": 2, "to": {"x": 0, "y": 0}, "before": 0,
             "after": 0, "best": []}]})",
         "step 1 has no \"from\""},
        {R"({"value": 0, "steps": [{"team": 2, "from": {"x": 8, "y": 2}, "to": {"x": 0, "y": 0},
             "before": 0, "after": 0, "best": []}]})",
         "step 1 \"from\" x is not a whole number from 0 to 7"},
        {R"({"value": 0, "steps": [{"team": 2, "from": [0, 2], "to": {"x": 0, "y": 0},
             "before": 0, "after": 0, "best": []}]})",
         "step 1 \"from\" is not a square"},
        {R"({"value": 0, "steps": [{"team": 2, "from": {"x": 0, "y": -1}, "to": {"x": 0, "y": 0},
             "before": 0, "after": 0, "best": []}]})",
         "step 1 \"from\" y is not a whole number from 0 to 3"},
        {R"({"value": 0, "steps": [{"team": 2, "pass": true, "to": {"x": 0, "y": 0},
             "before": 0, "after": 0, "best": []}]})",
         "step 1 is both a jump and a pass"},
        {R"({"value": 0, "steps": [{"team": 2, "pass": "yes", "before": 0, "after": 0,
             "best": []}]})",
         "step 1 has no \"from\""},
        {R"({"value": 0, "steps": [{)" + good + R"(, "after": 0, "best": []}]})",
         "step 1 has no \"before\""},
        {R"({"value": 0, "steps": [{)" + good + R"(, "before": 0, "after": 0}]})",
         "step 1 has no \"best\""},
        {R"({"value": 0, "steps": [{)" + good + R"(, "before": 0, "after": 0, "best": [{}]}]})",
         "step 1 best 1 has no \"from\""},
    };
    // The reader is passed as a plain function, and Reader is deduced as its function pointer
    // type.
    expectRefusals(readAnalysisReply, analyses);

    // Hint refusals count their moves as "hint move N", again from 1.
    const std::vector<RefusalCase> hints = {
        {R"("hint")", "the hint is not a record"},
        {R"({"moves": []})", "the hint has no \"value\""},
        {R"({"value": 1, "moves": null})", "the hint \"moves\" is not a list"},
        {R"({"value": 1, "moves": [{"pass": true}]})", "hint move 1 has no \"value\""},
        {R"({"value": 1, "moves": [{"pass": true, "value": 1}, {"value": 1}]})",
         "hint move 2 has no \"from\""},
    };
    expectRefusals(readHintReply, hints);
}

// Numbers count as one kind: an integer and a number written with a fraction may be equal.
bool sameKind(const JsonValue& a, const JsonValue& b) {
    // The number check comes first, because an integer and a fraction can report different type()
    // values while being the same kind.
    return a.is_number() ? b.is_number() : a.type() == b.type();
}

// Every field of a good reply, replaced in turn by each kind of wrong value: reading and replaying
// either work or refuse with the analysis error, never anything else, and refuse whenever the
// value is of another kind than the field's.
TEST(AnalysisReplyTest, AnyFieldOfAnyWrongKindIsReadOrRefusedNeverMore) {
    const JsonValue analysis = JsonValue::parse(R"({"value": 0, "steps": [
        {"team": 2, "from": {"x": 0, "y": 2}, "to": {"x": 0, "y": 0}, "before": 0, "after": 0,
         "best": [{"team": 2, "from": {"x": 0, "y": 2}, "to": {"x": 0, "y": 0}}]},
        {"team": 1, "from": {"x": 1, "y": 1}, "to": {"x": 3, "y": 3}, "before": 0, "after": 2,
         "best": [{"from": {"x": 1, "y": 1}, "to": {"x": 1, "y": 3}}]}]})");
    const JsonValue hint = JsonValue::parse(R"({"value": 3, "moves": [
        {"team": 1, "from": {"x": 4, "y": 3}, "to": {"x": 2, "y": 1}, "value": 3},
        {"pass": true, "value": -1}]})");
    // Covers null, text, negative and positive integers, a fraction, two magnitudes far past any
    // int, both flags, and empty and non-empty lists and records.
    const std::vector<JsonValue> wrongKinds = JsonValue::parse(
        R"([null, "1", -1, 2, 1.5, 1e300, -1e300, true, false, [], [1], {}, {"x": 0}])");

    int readings = 0;
    // Loops over pointers so the reader can be picked by comparing addresses at the call below.
    for (const JsonValue* good : {&analysis, &hint}) {
        // Every place in the reply: each leaf and each record or list on the way to it.
        std::set<std::string> places;
        // flatten keys each leaf by its JSON pointer, such as "/steps/0/from/x".
        const JsonValue leaves = good->flatten();
        for (const auto& [leaf, value] : leaves.items()) {
            // Adds every proper prefix of the leaf: for "/steps/0/from/x" these are "/steps",
            // "/steps/0" and "/steps/0/from". The search starts at 1, so the root "" is never a
            // place, and the set drops places shared by several leaves.
            for (std::size_t end = leaf.find('/', 1); end != std::string::npos;
                 end = leaf.find('/', end + 1)) {
                places.insert(leaf.substr(0, end));
            }
            places.insert(leaf);
        }
        for (const std::string& place : places) {
            for (const JsonValue& wrong : wrongKinds) {
                // A fresh copy of the good reply for each replacement, so only one field is ever
                // wrong at a time.
                JsonValue reply = *good;
                reply[JsonValue::json_pointer(place)] = wrong;
                SCOPED_TRACE(reply.dump());
                bool refused = false;
                try {
                    if (good == &analysis) {
                        // The analysis is also replayed, so a value that reads but does not fit
                        // the game must be refused with the same error type, never another.
                        analyseReply(readAnalysisReply(reply));
                    } else {
                        readHintReply(reply);
                    }
                } catch (const error::AnalysisReplyError&) {
                    refused = true;
                }
                // Every number of a reply is whole; a value of another kind than the good one
                // (a list for a record, text for a number, anything for a flag) is never taken.
                const JsonValue& replaced = good->at(JsonValue::json_pointer(place));
                // Example: "/steps/0/team" is 2, so [] or 1.5 must be refused, while -1 may be
                // read or refused. A list replaced by [] has no expectation, and a flag replaced
                // by the other flag has none either.
                if (!sameKind(replaced, wrong) ||
                    (replaced.is_number() && !wrong.is_number_integer())) {
                    EXPECT_TRUE(refused) << place << " took " << wrong.dump();
                }
                ++readings;
            }
        }
    }
    // Guards against the place collection coming out nearly empty, which would let the loop pass
    // without testing anything.
    EXPECT_GT(readings, 300);
}

}  // namespace
}  // namespace karvel
