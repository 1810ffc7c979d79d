/*
 * Turns the service's analysis and hint replies into typed values. Any reply whose shape or ranges
 * are wrong is refused with an AnalysisReplyError whose text names the field, such as "step 3 best
 * 2 \"from\" x". The readers build on each other: required and requiredArray find members,
 * wholeNumber checks ranges, and valueIn, squareIn and teamIn apply fixed bounds. stepIn reads one
 * jump or pass. Both public readers share valueAndList for the top level and carry a "where" text
 * down, so each message points at its place.
 */
#include "teaching/AnalysisReply.h"

#include <cmath>
#include <optional>
#include <string>

#include "error/AnalysisReplyError.h"

namespace karvel {

namespace {

using common::serializer::object::JsonValue;

// No margin of a real game comes near; the bound keeps nonsense out of the arithmetic.
constexpr double kLargestValue = 99;
constexpr int kColumns = 8;
constexpr int kRows = 4;

[[noreturn]] void refuse(const std::string& detail) {
    throw error::AnalysisReplyError(detail);
}

// Callers make sure record is an object first, either directly or through an earlier stepIn on the
// same record.
const JsonValue* member(const JsonValue& record, const char* name) {
    const auto found = record.find(name);
    return found == record.end() ? nullptr : &*found;
}

const JsonValue& required(const JsonValue& record, const char* name, const std::string& where) {
    const JsonValue* field = member(record, name);
    if (field == nullptr) {
        refuse(where + " has no \"" + name + "\"");
    }
    return *field;
}

const JsonValue& requiredArray(const JsonValue& record, const char* name,
                               const std::string& where) {
    const JsonValue& field = required(record, name, where);
    if (!field.is_array()) {
        refuse(where + " \"" + name + "\" is not a list");
    }
    return field;
}

// A whole number from lowest to highest, written as an integer or as a number with no fraction.
int wholeNumber(const JsonValue& field, double lowest, double highest, const std::string& what) {
    if (!field.is_number()) {
        refuse(what + " is not a number");
    }
    // Integers are read as doubles too, so 3 and 3.0 both pass while 3.5 fails the floor test.
    const double number = field.get<double>();
    if (std::floor(number) != number || number < lowest || number > highest) {
        refuse(what + " is not a whole number from " + std::to_string(static_cast<int>(lowest)) +
               " to " + std::to_string(static_cast<int>(highest)));
    }
    return static_cast<int>(number);
}

int valueIn(const JsonValue& record, const char* name, const std::string& where) {
    return wholeNumber(required(record, name, where), -kLargestValue, kLargestValue,
                       where + " \"" + name + "\"");
}

Position squareIn(const JsonValue& record, const char* name, const std::string& where) {
    const JsonValue& point = required(record, name, where);
    const std::string what = where + " \"" + name + "\"";
    if (!point.is_object()) {
        refuse(what + " is not a square {\"x\", \"y\"}");
    }
    // Board bounds are x from 0 to 7 and y from 0 to 3, so {"x": 8, "y": 0} is refused.
    return Position{wholeNumber(required(point, "x", what), 0, kColumns - 1, what + " x"),
                    wholeNumber(required(point, "y", what), 0, kRows - 1, what + " y")};
}

Piece teamIn(const JsonValue& field, const std::string& where) {
    return wholeNumber(field, 1, 2, where + " \"team\"");
}

// A step's team when the record names one, else `defaultTeam` (required without one); and its
// jump or pass.
GameStep stepIn(const JsonValue& record, std::optional<Piece> defaultTeam,
                const std::string& where) {
    if (!record.is_object()) {
        refuse(where + " is not a record");
    }
    GameStep step;
    const JsonValue* team = member(record, "team");
    if (team == nullptr && !defaultTeam) {
        refuse(where + " has no \"team\"");
    }
    step.team = team != nullptr ? teamIn(*team, where) : *defaultTeam;
    const JsonValue* pass = member(record, "pass");
    // Only the JSON value true makes a pass. With "pass": false or a non-boolean the step counts
    // as a jump and must have both from and to.
    const bool passes = pass != nullptr && pass->is_boolean() && pass->get<bool>();
    // Either from or to alone marks a jump, so a pass carrying only "to" is still refused as both.
    const bool jumps = member(record, "from") != nullptr || member(record, "to") != nullptr;
    if (passes && jumps) {
        refuse(where + " is both a jump and a pass");
    }
    if (!passes) {
        // A pass leaves jump unset; a jump needs both squares, and a missing one is refused by
        // name.
        step.jump = Move{squareIn(record, "from", where), squareIn(record, "to", where)};
    }
    return step;
}

// What every reply holds: its own value and a list.
struct ValueAndList {
    int value;
    // A reference into the reply, valid only while the reply it was read from lives.
    const JsonValue& list;
};

ValueAndList valueAndList(const JsonValue& reply, const char* listName, const std::string& what) {
    if (!reply.is_object()) {
        refuse(what + " is not a record");
    }
    return ValueAndList{valueIn(reply, "value", what), requiredArray(reply, listName, what)};
}

}  // namespace

AnalysisReply readAnalysisReply(const JsonValue& reply) {
    const auto [value, steps] = valueAndList(reply, "steps", "the reply");
    AnalysisReply analysis;
    analysis.value = value;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string where = "step " + std::to_string(i + 1);
        ValuedStep valued;
        // stepIn runs first because it checks that the entry is an object; the valueIn and
        // requiredArray calls after it look members up on that entry.
        valued.step = stepIn(steps[i], std::nullopt, where);
        valued.before = valueIn(steps[i], "before", where);
        valued.after = valueIn(steps[i], "after", where);
        const JsonValue& best = requiredArray(steps[i], "best", where);
        for (std::size_t b = 0; b < best.size(); ++b) {
            valued.best.push_back(
                stepIn(best[b], valued.step.team, where + " best " + std::to_string(b + 1)));
        }
        analysis.steps.push_back(std::move(valued));
    }
    return analysis;
}

HintReply readHintReply(const JsonValue& reply) {
    const auto [value, moves] = valueAndList(reply, "moves", "the hint");
    HintReply hint;
    hint.value = value;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const std::string where = "hint move " + std::to_string(i + 1);
        HintMove move;
        // A hint move without a team gets 0 instead of being refused; one that names a team must
        // still give 1 or 2.
        move.step = stepIn(moves[i], 0, where);
        move.value = valueIn(moves[i], "value", where);
        hint.moves.push_back(move);
    }
    return hint;
}

}  // namespace karvel
