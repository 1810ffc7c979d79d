#pragma once

#include <cstdint>
#include <string>

#include "Display.h"

// The texts of games between two people: the short code, the wait, the opponent's absence, the
// claim, forfeits and watching.
namespace karvel::terminal {

inline constexpr const char* WAITING_FOR_PLAYER = "Waiting for a player to join. Esc: cancel.";
inline constexpr const char* CLAIM_QUESTION = "Claim the win, or keep waiting?";
inline constexpr const char* CLAIM_LABEL = "Claim the win";
inline constexpr const char* KEEP_WAITING_LABEL = "Keep waiting";
inline constexpr const char* WATCHING_KEYS = "Watching. Esc: stop watching.";
inline constexpr const char* WATCHED_RESULT_KEYS = "Press any key, or (a) for the analysis";

std::string shortCodeLine(const std::string& code);
std::string watchPageLine(const std::string& url);
// "Your opponent has not been seen for 20 s."
std::string absenceLine(std::int32_t seconds);
// Why a game ended early, as its player (`end.team`) or someone who `watched` sees it.
std::string forfeitLine(const GameEnd& end, bool watched);
// The status above a watched game's board.
std::string watchedStatusLine(std::int32_t currentPlayer, std::int32_t state);

}  // namespace karvel::terminal
