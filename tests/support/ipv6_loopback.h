// tests/support/ipv6_loopback.h — whether this machine can listen on the
// IPv6 loopback address, so an IPv6 test can say why it is skipped.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline bool fn_bHasIPv6Loopback()
{
    const int s = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool b = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0)
        close(s);
    return b;
}
