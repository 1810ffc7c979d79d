// One listening socket shared by every network loop, each loop waking alone for a connection.
#pragma once

namespace karvel::service::server {

// Makes the poller that watches `descriptor`, a listening socket that other loops' pollers watch
// too, one of those the kernel wakes one at a time: a new connection then wakes a single loop
// that waits instead of every idle loop. Such a watch (EPOLLEXCLUSIVE) can only be asked for
// when it is added, and Asio adds its watches without it, so the watch Asio added is found in
// /proc/self/fdinfo and added again with it, naming the same state of Asio's. False, the watch
// left as it was, when that cannot be done: every waiting loop then wakes, and one of them takes
// the connection.
bool wakeOneLoopOnly(int descriptor);

}  // namespace karvel::service::server
