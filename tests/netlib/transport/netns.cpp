// tests/netlib/transport/netns.cpp — entering the private network namespace.
#include "netns.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
bool fn_bWrite(const char* szPath, const std::string& s)
{
    int fd = open(szPath, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool b = write(fd, s.data(), s.size()) == ssize_t(s.size());
    close(fd);
    return b;
}

std::string fn_szEnter()
{
    // The ids are read before unshare: inside a new user namespace they show as the overflow id
    // until the maps are written.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Keep our own ids inside, so files made by the tests stay ours.
    fn_bWrite("/proc/self/setgroups", "deny");
    fn_bWrite("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    // Without privileges the kernel accepts a gid_map only after setgroups is denied, hence the
    // order. For gid 1000 the line is "1000 1000 1", one id mapped to itself.
    fn_bWrite("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    ifreq r{};
    std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
    bool bUp = ioctl(fd, SIOCGIFFLAGS, &r) == 0;
    // IFF_UP is added to the flags just read, so the interface keeps its others.
    r.ifr_flags = short(r.ifr_flags | IFF_UP);
    bUp = bUp && ioctl(fd, SIOCSIFFLAGS, &r) == 0;
    // Saved first because close may overwrite errno.
    int iError = errno;
    close(fd);
    if (!bUp) return std::string("loopback: ") + std::strerror(iError);
    return "";
}

const std::string g_szProblem = fn_szEnter();
}  // namespace

const std::string& fn_szNetNamespaceProblem() { return g_szProblem; }
