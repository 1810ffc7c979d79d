/*
 * Names each start choice as "StartChoice." followed by its enumerator.
 */
#include "StartChoice.h"

namespace karvel {

std::string toString(StartChoice choice) {
    switch (choice) {
        case StartChoice::AI:
            return "StartChoice.AI";
        case StartChoice::CREATE:
            return "StartChoice.CREATE";
        case StartChoice::JOIN:
            return "StartChoice.JOIN";
        case StartChoice::RESUME:
            return "StartChoice.RESUME";
        case StartChoice::WATCH:
            return "StartChoice.WATCH";
    }
    // A value outside the five enumerators, for instance from a cast, falls through the switch and
    // is named by its number: 7 gives "StartChoice.7".
    return "StartChoice." + std::to_string(static_cast<int>(choice));
}

}  // namespace karvel
