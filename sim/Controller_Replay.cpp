#include "sim/Controller_Replay.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <queue>

#include "link/Command_Codes.h"

namespace talvo::sim {

namespace {

constexpr uint8_t Replayed_Commands[] = {
    Cmd_Status_Request, Cmd_Identity_Request, Cmd_Date_Time_Request, Cmd_Job_Count_Reset_Request,
    Cmd_Tool_Request,   Cmd_Transfer_Header,  Cmd_File_Chunk};

constexpr uint64_t Late_Us = 100000;
// What is read ahead of the recording's clock stays within this, whatever the recording holds.
constexpr std::size_t Most_Read_Ahead_Bytes = 16 << 20;
constexpr auto Prompt = std::chrono::milliseconds(1);

class Memory_Source : public Replay_Source {
  public:
    explicit Memory_Source(const std::vector<Recorded_Datagram>& recording) : Recording(recording) {}
    bool Next(Recorded_Datagram& out) override {
        if (At >= Recording.size())
            return false;
        out = Recording[At++];
        return true;
    }
    void Rewind() override { At = 0; }

  private:
    std::vector<Recorded_Datagram> Recording;
    std::size_t At = 0;
};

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
    // One request kind's exchanges read ahead and not yet played or passed, and the last played,
    // which stands for the kind once the others are used up.
    struct Kind {
        std::deque<Exchange> Ahead;
        std::optional<Exchange> Last;
    };
    struct Due {
        Clock::time_point At;
        uint64_t Order = 0;
        std::vector<uint8_t> Data;
        bool operator>(const Due& other) const {
            return At != other.At ? At > other.At : Order > other.Order;
        }
    };

    Player(Controller_Simulator& simulator, std::unique_ptr<Replay_Source> source, Replay_Options options);
    void Answer(const Sim_Request& request);
    void Send_Loop();
    uint64_t Recorded_Now(Clock::time_point now) const; // Guard held
    // Reads the source up to the recorded time horizon (Guard held).
    void Read_Until(uint64_t horizon);
    // Drops what a request at recorded time at can no longer be answered with (Guard held).
    void Pass_Over(uint64_t at);
    void Start_Over(); // Guard held
    static std::size_t Bytes(const Exchange& e);

    // The simulator calls Answer, so it is there whenever Answer runs.
    Controller_Simulator& Simulator;
    // Read only with Guard held; here as long as a command handler may still call Answer.
    const std::unique_ptr<Replay_Source> Source;
    const Replay_Options Options;
    std::size_t Request_Count = 0;
    std::size_t Capped = 0;
    uint64_t First_Us = 0;
    uint64_t Last_Us = 0;

    mutable std::mutex Guard;
    std::condition_variable Wake;
    std::map<uint32_t, Kind> Kinds;
    std::optional<Recorded_Datagram> Peeked;
    std::size_t Buffered = 0;
    bool Started = false;
    bool Ended = false;
    bool Stopping = false;
    int Loop_Count = 0;
    Clock::time_point Start_Time;
    uint64_t Sent_Order = 0;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> Queue;
};

Controller_Replay::Player::Player(Controller_Simulator& simulator, std::unique_ptr<Replay_Source> source,
                                  Replay_Options options)
    : Simulator(simulator), Source(std::move(source)), Options(options) {
    // One pass for the requests and the recording's end, with every reply's delay capped.
    std::map<uint32_t, uint64_t> latest_request;
    for (Recorded_Datagram d; Source->Next(d);) {
        const uint32_t kind = Exchange_Kind(d.Data);
        if (kind == 0)
            continue;
        uint64_t at = d.Time_Us;
        if (d.Direction == Tap_Direction::To_Controller) {
            if (Request_Count++ == 0)
                First_Us = d.Time_Us;
            latest_request[kind] = d.Time_Us;
        } else if (auto it = latest_request.find(kind); it != latest_request.end()) {
            if (at >= it->second && at - it->second > Longest_Reply_Delay_Us) {
                ++Capped;
                at = it->second + Longest_Reply_Delay_Us;
            }
        } else {
            continue; // a reply before any request of its kind is not played
        }
        if (Request_Count > 0)
            Last_Us = std::max(Last_Us, at);
    }
    Source->Rewind();
}

std::size_t Controller_Replay::Player::Bytes(const Exchange& e) {
    std::size_t n = sizeof(Exchange);
    for (const Reply& r : e.Replies)
        n += sizeof(Reply) + r.Data.size();
    return n;
}

void Controller_Replay::Player::Read_Until(uint64_t horizon) {
    while (Buffered < Most_Read_Ahead_Bytes) {
        if (!Peeked) {
            Recorded_Datagram d;
            if (!Source->Next(d))
                return;
            Peeked = std::move(d);
        }
        const uint32_t kind = Exchange_Kind(Peeked->Data);
        const bool request = Peeked->Direction == Tap_Direction::To_Controller;
        // A reply answers the latest request of its kind; a second one is a copy the network
        // delivered, and is played as such.
        const auto it = Kinds.find(kind);
        Exchange* answered = nullptr;
        if (!request && it != Kinds.end())
            answered = it->second.Ahead.empty() ? &*it->second.Last : &it->second.Ahead.back();
        const uint64_t delay =
            answered && Peeked->Time_Us >= answered->Request_Us ? Peeked->Time_Us - answered->Request_Us : 0;
        // A reply is due when its capped delay has passed, however late it was recorded.
        if ((answered ? answered->Request_Us + std::min(delay, Longest_Reply_Delay_Us) : Peeked->Time_Us) >
            horizon)
            return;
        Recorded_Datagram d = std::move(*Peeked);
        Peeked.reset();
        if (kind == 0)
            continue;
        if (request) {
            Kinds[kind].Ahead.push_back({d.Time_Us, {}});
            Buffered += sizeof(Exchange);
        } else if (answered) {
            Buffered += sizeof(Reply) + d.Data.size();
            answered->Replies.push_back({std::min(delay, Longest_Reply_Delay_Us), std::move(d.Data)});
        }
    }
}

void Controller_Replay::Player::Pass_Over(uint64_t at) {
    // A request the program is late with takes the latest recorded one that was due by now,
    // so the replay keeps the recording's pace (and at a higher speed passes over replies).
    // Timer jitter is no lateness: the poll asks twice within a millisecond, and its timer
    // may fire some ten milliseconds off.
    for (auto& [kind, k] : Kinds)
        while (k.Ahead.size() > 1 && k.Ahead[1].Request_Us + Late_Us <= at) {
            Buffered -= Bytes(k.Ahead.front());
            k.Ahead.pop_front();
        }
}

void Controller_Replay::Player::Start_Over() {
    Kinds.clear();
    Peeked.reset();
    Buffered = 0;
    Source->Rewind();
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
            Start_Over();
            at = First_Us;
        }
        Pass_Over(at);
        // Far enough for the replies of what is due, delayed as long as they may be.
        const uint64_t ahead = Longest_Reply_Delay_Us + Late_Us;
        Read_Until(at > UINT64_MAX - ahead ? UINT64_MAX : at + ahead);
        Pass_Over(at);
        const auto it = Kinds.find(kind);
        if (it == Kinds.end())
            return; // not asked in the recording so far: no answer either
        Kind& k = it->second;
        if (!k.Ahead.empty()) {
            if (k.Last)
                Buffered -= Bytes(*k.Last);
            k.Last = std::move(k.Ahead.front());
            k.Ahead.pop_front();
        }
        // Once a kind is used up, its last exchange stands for the rest of the recording.
        const Exchange& chosen = *k.Last;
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
        } else if (const Clock::time_point due = Queue.top().At; due > Clock::now()) {
            // A copy: waiting unlocks, and an answer pushed meanwhile may move the queue's storage.
            Wake.wait_until(lock, due);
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
    : Controller_Replay(simulator, std::make_unique<Memory_Source>(recording), options) {}

Controller_Replay::Controller_Replay(Controller_Simulator& simulator, std::unique_ptr<Replay_Source> source,
                                     Replay_Options options)
    : Simulator(simulator), Shared(std::make_shared<Player>(simulator, std::move(source), options)) {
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

std::size_t Controller_Replay::Capped_Delays() const {
    return Shared->Capped;
}

int Controller_Replay::Loops() const {
    std::lock_guard lock(Shared->Guard);
    return Shared->Loop_Count;
}

} // namespace talvo::sim
