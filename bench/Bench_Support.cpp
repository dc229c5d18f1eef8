/*
 * Prepares the input of the benchmarks and takes their measurements: settings that point at a
 * loopback controller, a repeatable test file with its hash, a timed exchange of datagrams between
 * two sockets, and the processor time and memory of processes. The functions keep no state between
 * calls, so they can be used in any order. A file or socket that cannot be opened is answered with
 * false or zero figures, which callers have to tell from real results.
 */
#include "bench/Bench_Support.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QList>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "link/Udp_Socket.h"
#include "settings/Settings.h"
#include "sim/Usb_Drive.h"
#include "transfer/Transfer_Protocol.h"

namespace talvo::bench {

double Seconds_Since(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

bool Write_Connected_Settings(const QString& path, const std::string& controller_address) {
    Settings_File settings(path, [] { return Desktop_Size{1920, 1080}; });
    if (!settings.Default_Settings().Ok())
        return false;
    const auto last = controller_address.substr(controller_address.rfind('.') + 1);
    settings.Settings.Set_IP_Address({127, 0, 0, static_cast<uint8_t>(std::stoi(last))});
    settings.Settings.Set_Was_Connected(true);
    settings.Settings.Set_Machine_Name("BENCH");
    return settings.Save_Settings().Ok();
}

// Peak resident size so far, in KiB (Linux); 0 where it cannot be read.
long Peak_Rss_Kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The number starts after the six characters of the label; std::stol skips the blanks before
    // it and stops at the unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Writes size pseudo-random bytes in 1 MiB blocks; returns their hash as the drive computes it.
uint64_t Make_File(const QString& path, int64_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    std::vector<uint8_t> block(1 << 20);
    // The fixed start value makes files of equal size identical from run to run. It must not be
    // zero, because the shifts and XORs below would then yield only zeros.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t hash = sim::Usb_Drive::Hash_Start;
    for (int64_t left = size; left > 0;) {
        for (std::size_t i = 0; i < block.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(block.data() + i, &state, 8);
        }
        // The last block may be used in part: 2.5 MiB is written as 1, 1 and 0.5 MiB. The hash
        // covers just the bytes passed to write, and size 0 returns Hash_Start.
        const auto n = static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<qint64>(n));
        hash = sim::Usb_Drive::Hash_Bytes(hash, block.data(), n);
        left -= static_cast<int64_t>(n);
    }
    return hash;
}

// The physical limit of the protocol: one 1460-byte datagram out, one 8-byte answer back.
double Stop_And_Wait_MBps(int64_t payload_bytes) {
    Udp_Socket server;
    Udp_Socket client;
    // Port 0 lets the system pick free ports. Both sockets are bound before the thread starts, so
    // it already knows where to send its answers.
    if (!server.Bind("127.0.0.1", 0) || !client.Bind("127.0.0.1", 0))
        return 0;
    const uint16_t server_port = server.Local_Port();
    const uint16_t client_port = client.Local_Port();
    // Whole rounds only: 16 MiB at 1449 bytes gives 11578, and the remaining 694 bytes are left
    // out of the rate too.
    const int64_t rounds = payload_bytes / Chunk_Payload_Max;
    std::thread answer([&] {
        const std::vector<uint8_t> ack(8, 11);
        for (int64_t i = 0; i < rounds; ++i) {
            auto d = server.Receive(1000);
            if (!d)
                return;
            server.Send_To(ack, "127.0.0.1", client_port);
        }
    });
    const std::vector<uint8_t> chunk(1460, 0x55);
    const auto start = Steady::now();
    for (int64_t i = 0; i < rounds; ++i) {
        client.Send_To(chunk, "127.0.0.1", server_port);
        if (!client.Receive(1000))
            break;
    }
    // The time is taken before the join, so the end of the thread is not counted. The join itself
    // is required, as the thread uses this function's sockets by reference.
    const double seconds = Seconds_Since(start);
    answer.join();
    return static_cast<double>(rounds * Chunk_Payload_Max) / seconds / 1e6;
}

// Linux only: the figures come from /proc.
Process_Figures Linux_Process_Figures(long long pid) {
    Process_Figures f;
#ifdef __linux__
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The process name stands in parentheses and may contain spaces or a ')', so splitting
        // starts after the last one. Index 0 is then the third field of the line, the state, which
        // puts utime and stime, fields 14 and 15, at 11 and 12.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Both times are in clock ticks: at 100 a second, 250 + 50 ticks are 3 seconds.
        const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
        if (fields.size() > 12)
            f.Cpu_Seconds = (fields[11].toDouble() + fields[12].toDouble()) / ticks;
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                f.Peak_Resident_Kb = line.mid(6).trimmed().split(' ').value(0).toLong();
    }
#else
    (void)pid;
#endif
    return f;
}

double Linux_Ended_Children_Cpu_Seconds() {
#ifdef __linux__
    rusage usage{};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#else
    return 0;
#endif
}

} // namespace talvo::bench
