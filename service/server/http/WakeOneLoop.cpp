/*
 * Finds the kernel poller that watches a given socket and registers that watch again with
 * EPOLLEXCLUSIVE. findWatch scans /proc/self/fd for epoll descriptors and hands each one's fdinfo
 * to watchIn, which parses the watch lines. wakeOneLoopOnly then deletes the watch and adds it
 * back with the same user data and a reduced event mask.
 */
#include "WakeOneLoop.h"

#include <sys/epoll.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace karvel::service::server {

namespace {

// One watch as read from fdinfo: the epoll descriptor holding it, its event mask and the user data
// stored with it.
struct Watch {
    int poller = -1;
    std::uint32_t events = 0;
    std::uint64_t data = 0;
};

// A poller's fdinfo lists each watch as "tfd: FD events: HEX data: HEX pos:N ino:HEX sdev:HEX",
// FD and ino naming the watched descriptor and its file.
std::optional<Watch> watchIn(int poller, const std::string& fdinfo, int descriptor, ino_t inode) {
    std::ifstream in(fdinfo);
    std::string line;
    while (std::getline(in, line)) {
        int fd = -1;
        unsigned events = 0;
        unsigned long long data = 0;
        unsigned long ino = 0;
        // Only a line where all four conversions succeed counts; %*d skips pos without being
        // counted. Lines for other watches or other fields fail here and are skipped, and the
        // inode check rejects an entry whose descriptor number now names another file.
        if (std::sscanf(line.c_str(), "tfd: %d events: %x data: %llx pos:%*d ino:%lx", &fd, &events,
                        &data, &ino) == 4 &&
            fd == descriptor && ino == inode) {
            return Watch{poller, events, data};
        }
    }
    return std::nullopt;
}

std::optional<Watch> findWatch(int descriptor) {
    struct stat target {};
    if (fstat(descriptor, &target) != 0) {
        return std::nullopt;
    }
    std::error_code failed;
    // On a directory error the iterator is the end one, so the loop never runs and no watch is
    // found.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failed)) {
        std::error_code unreadable;
        // An entry that cannot be read gives an empty path and is skipped like any descriptor that
        // is not a poller.
        if (std::filesystem::read_symlink(entry.path(), unreadable) != "anon_inode:[eventpoll]") {
            continue;
        }
        const std::string name = entry.path().filename();
        // The first poller in directory order that watches the socket is the one changed.
        if (auto watch = watchIn(std::atoi(name.c_str()), "/proc/self/fdinfo/" + name, descriptor,
                                 target.st_ino)) {
            return watch;
        }
    }
    return std::nullopt;
}

}  // namespace

bool wakeOneLoopOnly(int descriptor) {
    const std::optional<Watch> watch = findWatch(descriptor);
    if (!watch) {
        return false;
    }
    // Only these may go with EPOLLEXCLUSIVE; a listening socket needs no other.
    const std::uint32_t allowed = EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLET;
    epoll_event exclusive{};
    // Bits outside the allowed set are dropped: for example EPOLLIN|EPOLLOUT|EPOLLET becomes
    // EPOLLIN|EPOLLET|EPOLLEXCLUSIVE.
    exclusive.events = (watch->events & allowed) | EPOLLEXCLUSIVE;
    // The same data as before, so events still lead back to Asio's state for this socket.
    exclusive.data.u64 = watch->data;
    epoll_event original{};
    original.events = watch->events;
    original.data.u64 = watch->data;
    // Deleted first, since adding a descriptor that the poller already watches fails.
    if (epoll_ctl(watch->poller, EPOLL_CTL_DEL, descriptor, &original) != 0) {
        return false;
    }
    if (epoll_ctl(watch->poller, EPOLL_CTL_ADD, descriptor, &exclusive) == 0) {
        return true;
    }
    // Puts the original watch back so that this loop still hears of new connections.
    epoll_ctl(watch->poller, EPOLL_CTL_ADD, descriptor, &original);
    return false;
}

}  // namespace karvel::service::server
