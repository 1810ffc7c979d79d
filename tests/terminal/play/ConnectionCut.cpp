// Preloaded into one client under test (LD_PRELOAD) to take its network away without touching
// anybody else's: while the file named by KARVEL_TEST_CUT_FILE exists, every connection the
// process starts fails at once, as with an unplugged cable.
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto realConnect = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    const char* cut = std::getenv("KARVEL_TEST_CUT_FILE");
    if (cut != nullptr && access(cut, F_OK) == 0) {
        errno = ENETUNREACH;
        return -1;
    }
    return realConnect(fd, address, length);
}
