// Preloaded into one client under test (LD_PRELOAD) to take its network away, or to slow it,
// without touching anybody else's: while the file named by KARVEL_TEST_CUT_FILE exists, every
// connection the process starts fails at once, as with an unplugged cable; while the file named
// by KARVEL_TEST_HOLD_FILE exists, a connection waits before it starts, and the same name with
// ".held" added appears so that the test knows a request is in flight.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool exists(const char* path) {
    return path != nullptr && access(path, F_OK) == 0;
}

void waitWhileHeld() {
    const char* hold = std::getenv("KARVEL_TEST_HOLD_FILE");
    if (!exists(hold)) {
        return;
    }
    const std::string held = std::string(hold) + ".held";
    const int marker = open(held.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (marker >= 0) {
        close(marker);
    }
    // Bounded: a test that fails before letting go does not leave the client waiting for ever.
    constexpr int POLLS = 6000;
    for (int i = 0; i < POLLS && exists(hold); ++i) {
        usleep(10000);
    }
}

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto realConnect = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (exists(std::getenv("KARVEL_TEST_CUT_FILE"))) {
        errno = ENETUNREACH;
        return -1;
    }
    waitWhileHeld();
    return realConnect(fd, address, length);
}
