#pragma once
// Datagrams that are not the controller's answers but come from its address, as a damaged
// network or another host on the shop floor sends them: random lengths and bytes, some framed as
// status replies, paced over a span of time.

#include <chrono>
#include <cstdint>
#include <string>

#include "sim/Controller_Simulator.h"

namespace talvo::test {

// The port the program announced in its last identity request (bytes 7..10); 0 before one came.
uint16_t Announced_Receive_Port(const sim::Controller_Simulator& sim);

// Sends count random datagrams (lengths 0..1500; one in eight a status reply with random fields)
// from from_ip to to_ip:to_port, spread evenly over the span; repeatable for a seed. Returns how
// many left.
int Send_Stray_Datagrams(const std::string& from_ip, const std::string& to_ip, uint16_t to_port, int count,
                         std::chrono::milliseconds span, uint32_t seed);

} // namespace talvo::test
