#pragma once

#include <string_view>

namespace karvel::service::server {

// Standard error, written by a thread of its own in batches a few milliseconds apart: a request
// never waits for the log's file or pipe, and lines handed over by several threads come out
// whole and in order. Should standard error fall megabytes behind, lines are dropped and
// counted in a line of their own rather than held in memory without bound.

// Hands over `line`, which ends with a newline.
void logLine(std::string_view line);

// Returns once every line handed over before the call is written.
void flushLog();

}  // namespace karvel::service::server
