#include "sim/Controller_Replay.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <queue>

#include "link/Command_Codes.h"

namespace talvo::sim {

namespace {

constexpr uint8_t Replayed_Commands[] = {
    Cmd_Status_Request, Cmd_Identity_Request, Cmd_Date_Time_Request, Cmd_Job_Count_Reset_Request,
    Cmd_Tool_Request,   Cmd_Transfer_Header,  Cmd_File_Chunk};

constexpr uint64_t Late_Us = 100000;
constexpr auto Prompt = std::chrono::milliseconds(1);

} // namespace

uint32_t Exchange_Kind(std::span<const uint8_t> d) {
    if (d.size() < 3)
        return 0;
    // Tool names are asked for one index at a time; each index has its own answer.
    if (d[2] == Cmd_Tool_Request && d.size() >= 4)
        return uint32_t(d[2]) << 8 | d[3];
    return d[2];
}

struct Controller_Replay::Player {
    struct Reply {
        uint64_t Delay_Us = 0; // after its request
        std::vector<uint8_t> Data;
    };
    struct Exchange {
        uint64_t Request_Us = 0;
        std::vector<Reply> Replies; // none: the controller did not answer
    };
    struct Due {
        Clock::time_point At;
        uint64_t Order = 0;
        std::vector<uint8_t> Data;
        bool operator>(const Due& other) const {
            return At != other.At ? At > other.At : Order > other.Order;
        }
    };

    Player(Controller_Simulator& simulator, const std::vector<Recorded_Datagram>& recording,
           Replay_Options options);
    void Answer(const Sim_Request& request);
    void Send_Loop();
    uint64_t Recorded_Now(Clock::time_point now) const; // Guard held

    // The simulator calls Answer, so it is there whenever Answer runs.
    Controller_Simulator& Simulator;
    const Replay_Options Options;
    std::map<uint32_t, std::vector<Exchange>> Exchanges; // by request kind
    std::size_t Request_Count = 0;
    uint64_t First_Us = 0;
    uint64_t Last_Us = 0;

    mutable std::mutex Guard;
    std::condition_variable Wake;
    std::map<uint32_t, std::size_t> Cursor;
    bool Started = false;
    bool Ended = false;
    bool Stopping = false;
    int Loop_Count = 0;
    Clock::time_point Start_Time;
    uint64_t Sent_Order = 0;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> Queue;
};

Controller_Replay::Player::Player(Controller_Simulator& simulator,
                                  const std::vector<Recorded_Datagram>& recording, Replay_Options options)
    : Simulator(simulator), Options(options) {
    for (const Recorded_Datagram& d : recording) {
        const uint32_t kind = Exchange_Kind(d.Data);
        if (kind == 0)
            continue;
        if (d.Direction == Tap_Direction::To_Controller) {
            if (Request_Count++ == 0)
                First_Us = d.Time_Us;
            Exchanges[kind].push_back({d.Time_Us, {}});
        } else if (auto it = Exchanges.find(kind); it != Exchanges.end()) {
            // A reply answers the latest request of its kind; a second one is a copy the network
            // delivered, and is played as such.
            Exchange& e = it->second.back();
            e.Replies.push_back({d.Time_Us >= e.Request_Us ? d.Time_Us - e.Request_Us : 0, d.Data});
        }
        if (Request_Count > 0)
            Last_Us = std::max(Last_Us, d.Time_Us);
    }
}

uint64_t Controller_Replay::Player::Recorded_Now(Clock::time_point now) const {
    const auto elapsed = std::chrono::duration<double, std::micro>(now - Start_Time).count();
    return First_Us + static_cast<uint64_t>(std::max(0.0, elapsed * Options.Speed));
}

void Controller_Replay::Player::Answer(const Sim_Request& request) {
    const auto now = request.Time;
    const uint32_t kind = Exchange_Kind(request.Data);
    std::vector<std::vector<uint8_t>> at_once;
    {
        std::lock_guard lock(Guard);
        if (!Started) {
            // The recording's clock starts with the first request, as the recorded one did.
            Started = true;
            Start_Time = now;
        }
        if (Ended || Stopping)
            return;
        uint64_t at = Recorded_Now(now);
        if (at > Last_Us) {
            if (!Options.Loop) {
                Ended = true;
                return;
            }
            ++Loop_Count;
            Start_Time = now;
            Cursor.clear();
            at = First_Us;
        }
        const auto it = Exchanges.find(kind);
        if (it == Exchanges.end())
            return; // never asked in the recording: no answer either
        const std::vector<Exchange>& list = it->second;
        std::size_t& c = Cursor[kind];
        // A request the program is late with takes the latest recorded one that was due by now,
        // so the replay keeps the recording's pace (and at a higher speed passes over replies).
        // Timer jitter is no lateness: the poll asks twice within a millisecond, and its timer
        // may fire some ten milliseconds off.
        while (c + 1 < list.size() && list[c + 1].Request_Us + Late_Us <= at)
            ++c;
        // Once a kind is used up, its last exchange stands for the rest of the recording.
        const Exchange& chosen = list[std::min(c, list.size() - 1)];
        ++c;
        for (const Reply& r : chosen.Replies) {
            const auto delay = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double, std::micro>(static_cast<double>(r.Delay_Us) / Options.Speed));
            // A prompt answer leaves from here, as the simulator's own does: waking the sending
            // thread would add as much as the recorded delay itself.
            if (delay < Prompt && Queue.empty())
                at_once.push_back(r.Data);
            else
                Queue.push({now + delay, Sent_Order++, r.Data});
        }
    }
    for (const auto& data : at_once)
        Simulator.Send_To_Client(data);
    Wake.notify_all();
}

void Controller_Replay::Player::Send_Loop() {
    std::unique_lock lock(Guard);
    while (!Stopping) {
        if (Queue.empty()) {
            Wake.wait(lock);
        } else if (Queue.top().At > Clock::now()) {
            Wake.wait_until(lock, Queue.top().At);
        } else {
            const std::vector<uint8_t> data = Queue.top().Data;
            Queue.pop();
            lock.unlock();
            Simulator.Send_To_Client(data);
            lock.lock();
        }
    }
}

Controller_Replay::Controller_Replay(Controller_Simulator& simulator,
                                     const std::vector<Recorded_Datagram>& recording, Replay_Options options)
    : Simulator(simulator), Shared(std::make_shared<Player>(simulator, recording, options)) {
    for (uint8_t command : Replayed_Commands)
        Simulator.Set_Command_Handler(
            command, [player = Shared](const Sim_Request& r, Reply_Sink&) { player->Answer(r); });
    Sender = std::thread([this] { Shared->Send_Loop(); });
}

Controller_Replay::~Controller_Replay() {
    for (uint8_t command : Replayed_Commands)
        Simulator.Set_Command_Handler(command, [](const Sim_Request&, Reply_Sink&) {});
    {
        std::lock_guard lock(Shared->Guard);
        Shared->Stopping = true;
    }
    Shared->Wake.notify_all();
    Sender.join();
}

std::size_t Controller_Replay::Recorded_Requests() const {
    return Shared->Request_Count;
}

bool Controller_Replay::Played() const {
    std::lock_guard lock(Shared->Guard);
    const Player& p = *Shared;
    return !p.Options.Loop && p.Started && p.Queue.empty() &&
           (p.Ended || p.Recorded_Now(Clock::now()) > p.Last_Us);
}

int Controller_Replay::Loops() const {
    std::lock_guard lock(Shared->Guard);
    return Shared->Loop_Count;
}

} // namespace talvo::sim
