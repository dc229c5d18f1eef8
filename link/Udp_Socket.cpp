// The one place that talks to the operating system's socket API.
#include "link/Udp_Socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
namespace {
constexpr std::intptr_t No_Socket = static_cast<std::intptr_t>(INVALID_SOCKET);
SOCKET Native(std::intptr_t h) {
    return static_cast<SOCKET>(h);
}
void Close_Native(std::intptr_t h) {
    closesocket(Native(h));
}
struct Winsock_Startup {
    Winsock_Startup() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock_Startup() { WSACleanup(); }
};
void Ensure_Winsock() {
    // A function-local static is built once, even when several threads open their first socket
    // together, and is cleaned up at program exit.
    static Winsock_Startup startup;
}
} // namespace
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
namespace {
// Equal to what socket() returns on failure, so a failed open reads as a closed socket without a
// separate check.
constexpr std::intptr_t No_Socket = -1;
int Native(std::intptr_t h) {
    return static_cast<int>(h);
}
void Close_Native(std::intptr_t h) {
    ::close(Native(h));
}
void Ensure_Winsock() {}
} // namespace
#endif

#include <array>
#include <cstring>

namespace talvo {

namespace {

bool Make_Address(const std::string& ip, uint16_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    // inet_pton gives 1 only for a well-formed numeric address; host names are not resolved and
    // make this false.
    return inet_pton(AF_INET, ip.c_str(), &out.sin_addr) == 1;
}

std::string Address_Text(const sockaddr_in& address) {
    // sin_addr is in network byte order, so its bytes in memory are already in the order they are
    // written, on any host.
    const auto* b = reinterpret_cast<const uint8_t*>(&address.sin_addr);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

// Waits until the socket is readable; false on time-out or error.
bool Wait_Readable(std::intptr_t handle, int timeout_ms) {
#ifdef _WIN32
    WSAPOLLFD p{Native(handle), POLLRDNORM, 0};
    return WSAPoll(&p, 1, timeout_ms) > 0;
#else
    pollfd p{Native(handle), POLLIN, 0};
    int r;
    do {
        // A signal makes poll return -1 with EINTR; that is no socket error, so the wait is
        // started again.
        r = ::poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
#endif
}

} // namespace

Udp_Socket::Udp_Socket() : Handle(No_Socket) {
    Ensure_Winsock();
    const auto s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    Handle = static_cast<std::intptr_t>(s);
#ifdef _WIN32
    if (Is_Open()) {
        // Windows would otherwise let a second socket share a port held without exclusivity.
        BOOL on = TRUE;
        setsockopt(Native(Handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof on);
    }
#endif
}

Udp_Socket::~Udp_Socket() {
    Close();
}

bool Udp_Socket::Is_Open() const {
    return Handle != No_Socket;
}

bool Udp_Socket::Bind(const std::string& ip, uint16_t port) {
    sockaddr_in address;
    // Port 0 is allowed and lets the system choose a free one, which Local_Port then tells.
    if (!Is_Open() || !Make_Address(ip, port, address))
        return false;
    return ::bind(Native(Handle), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool Udp_Socket::Send_To(std::span<const uint8_t> data, const std::string& ip, uint16_t port) {
    sockaddr_in address;
    if (!Is_Open() || !Make_Address(ip, port, address))
        return false;
    const auto sent =
        ::sendto(Native(Handle), reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), 0,
                 reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // The sign is tested first because an error's -1 would become a huge unsigned number. An empty
    // datagram that was sent counts as success: 0 == 0.
    return sent >= 0 && static_cast<std::size_t>(sent) == data.size();
}

std::optional<Udp_Datagram> Udp_Socket::Receive(int timeout_ms) {
    if (!Is_Open() || !Wait_Readable(Handle, timeout_ms))
        return std::nullopt;
    return Receive_Waiting();
}

std::optional<Udp_Datagram> Udp_Socket::Receive_Waiting() {
    if (!Is_Open())
        return std::nullopt;
        // Readable does not promise a datagram: the system may discard one (a bad checksum) between the
        // readiness wait and the read. A blocking read would then wait for the next datagram, past the
        // time-out that a stop relies on.
#ifdef _WIN32
    if (!Non_Blocking) {
        u_long on = 1;
        // The mode stays with the socket, so one successful call is enough; after a failure the
        // flag stays false and the next receive tries again.
        Non_Blocking = ioctlsocket(Native(Handle), FIONBIO, &on) == 0;
    }
    constexpr int flags = 0;
#else
    // Applies to this one read, so the socket itself stays in blocking mode.
    constexpr int flags = MSG_DONTWAIT;
#endif
    // Larger than the biggest payload UDP over IPv4 can carry (65507 bytes), so no datagram is cut
    // short.
    std::array<uint8_t, 65536> buffer;
    sockaddr_in from;
    socklen_t from_length = sizeof from;
    const auto got =
        ::recvfrom(Native(Handle), reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()),
                   flags, reinterpret_cast<sockaddr*>(&from), &from_length);
    // The order matters: from is filled in only by a successful read. A negative count covers
    // errors and "nothing waiting", zero an empty datagram.
    if (got <= 0 || from.sin_family != AF_INET)
        return std::nullopt;
    Udp_Datagram d;
    d.Data.assign(buffer.begin(), buffer.begin() + got);
    d.Sender_IP = Address_Text(from);
    d.Sender_Port = ntohs(from.sin_port);
    return d;
}

uint16_t Udp_Socket::Local_Port() const {
    sockaddr_in address;
    socklen_t length = sizeof address;
    // 0 stands for a closed socket, a failed query or a socket with no port yet.
    if (!Is_Open() || ::getsockname(Native(Handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

void Udp_Socket::Close() {
    if (Is_Open()) {
        Close_Native(Handle);
        // Marking the handle closed lets the destructor run after an explicit Close without
        // closing a handle number the system may have given out again.
        Handle = No_Socket;
    }
}

bool Is_IPv4_Text(const std::string& text) {
    sockaddr_in address;
    // Writing the address back and comparing refuses spellings the parser might tolerate, such as
    // leading zeros, and a zero byte inside the text that c_str() would hide. Sender addresses are
    // compared as text, so only the form Address_Text produces can match.
    return Make_Address(text, 0, address) && Address_Text(address) == text;
}

} // namespace talvo
