/*
 * Makes repeatable noise for a receive port: one function reads that port from the simulator's
 * recorded requests, the other sends seeded random datagrams in paced batches.
 */
#include "support/Stray_Datagrams.h"

#include <random>
#include <thread>
#include <vector>

#include "link/Command_Codes.h"
#include "link/Udp_Socket.h"

namespace talvo::test {

uint16_t Announced_Receive_Port(const sim::Controller_Simulator& sim) {
    const auto identity = sim.Requests_Of(Cmd_Identity_Request);
    if (identity.empty() || identity.back().Data.size() < 11)
        return 0;
    const auto& d = identity.back().Data;
    // Low byte first: 192 and 43 give 192 + 43 * 256 = 11200.
    return static_cast<uint16_t>(d[7] | (d[8] << 8));
}

int Send_Stray_Datagrams(const std::string& from_ip, const std::string& to_ip, uint16_t to_port, int count,
                         std::chrono::milliseconds span, uint32_t seed) {
    Udp_Socket socket;
    if (!socket.Bind(from_ip, 0))
        return 0;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length_of(0, 1500);
    std::uniform_int_distribution<int> byte_of(0, 255);
    std::vector<uint8_t> datagram;
    const auto start = std::chrono::steady_clock::now();
    constexpr int Batch = 20;
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        std::size_t length = static_cast<std::size_t>(length_of(random));
        const bool status_frame = i % 8 == 0;
        // Lengths 0 to 46 become 47 to 93, which also keeps the write to datagram[2] in range.
        if (status_frame && length < 47)
            length += 47;
        datagram.resize(length);
        for (uint8_t& b : datagram)
            b = static_cast<uint8_t>(byte_of(random));
        if (status_frame)
            datagram[2] = 1;
        if (socket.Send_To(datagram, to_ip, to_port))
            ++sent;
        // Sleeps to a time counted from start, so the time spent sending does not add up: with
        // count 100 and a span of 1000 ms, the first pause ends at 200 ms.
        if (i % Batch == Batch - 1)
            std::this_thread::sleep_until(start + span * (i + 1) / count);
    }
    return sent;
}

} // namespace talvo::test
