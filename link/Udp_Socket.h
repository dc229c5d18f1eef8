#pragma once
// A small portable IPv4 UDP socket over the operating system's sockets (POSIX or Winsock).
// Used instead of QUdpSocket because the send endpoint is shared by three threads under one
// lock, and a QObject socket belongs to one thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talvo {

struct Udp_Datagram {
    std::vector<uint8_t> Data;
    std::string Sender_IP; // dotted decimal, no leading zeros
    uint16_t Sender_Port = 0;
};

class Udp_Socket {
  public:
    Udp_Socket();
    ~Udp_Socket();
    Udp_Socket(const Udp_Socket&) = delete;
    Udp_Socket& operator=(const Udp_Socket&) = delete;

    bool Is_Open() const;
    // Binds without address reuse, so a port another socket holds makes the bind fail.
    bool Bind(const std::string& ip, uint16_t port);
    // The result is true when the system took the datagram.
    bool Send_To(std::span<const uint8_t> data, const std::string& ip, uint16_t port);
    // Waits at most timeout_ms for one datagram. Nothing on time-out, error or an empty datagram.
    std::optional<Udp_Datagram> Receive(int timeout_ms);
    // Takes a datagram that is already waiting, without blocking; nothing when none is there.
    std::optional<Udp_Datagram> Receive_Waiting();
    uint16_t Local_Port() const;
    void Close();

  private:
    std::intptr_t Handle;
#ifdef _WIN32
    bool Non_Blocking = false;
#endif
};

// True when text is an IPv4 address in dotted-decimal form.
bool Is_IPv4_Text(const std::string& text);

} // namespace talvo
