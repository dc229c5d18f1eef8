#pragma once
// Measurements that several benchmarks share: the loopback stop-and-wait limit, test files, and
// the CPU time and peak memory of a process (read from /proc, Linux only).

#include <chrono>
#include <cstdint>
#include <string>

#include <QString>

namespace talvo::bench {

using Steady = std::chrono::steady_clock;

double Seconds_Since(Steady::time_point start);

// A settings file of an operator who ended the last run connected to the controller at address (a
// 127.0.0.x loopback address), machine "BENCH": the program starts connected to it. False when the
// file could not be written.
bool Write_Connected_Settings(const QString& path, const std::string& controller_address);

// Peak resident size of this process so far, in KiB (Linux); 0 where it cannot be read.
long Peak_Rss_Kib();

// Writes size pseudo-random bytes in 1 MiB blocks; returns their hash as the simulated drive
// computes it.
uint64_t Make_File(const QString& path, int64_t size);

// The physical limit of the protocol: one 1460-byte datagram out, one 8-byte answer back, one at
// a time over loopback. MB/s of payload (1449 bytes a round).
double Stop_And_Wait_MBps(int64_t payload_bytes);

struct Process_Figures {
    double Cpu_Seconds = 0;
    long Peak_Resident_Kb = 0;
};
// utime + stime from /proc/<pid>/stat and VmHWM from /proc/<pid>/status (Linux).
Process_Figures Linux_Process_Figures(long long pid);

// User + system time of the ended child processes this process has waited for (Linux); the
// difference across one child's run is that child's processor time.
double Linux_Ended_Children_Cpu_Seconds();

} // namespace talvo::bench
