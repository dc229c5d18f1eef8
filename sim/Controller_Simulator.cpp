/*
 * Plays the controller's part on a loopback UDP port, answering each well-formed request with a
 * built-in reply or through a handler set for its command. A worker thread loops over receiving,
 * logging, checking and answering, then sends the replies that are due. Replies pass through the
 * fault settings into a queue kept in order of due time. Guard covers the machine, faults, log,
 * handlers and queue, so other threads can change or read them during a run. Replies go to the
 * sender and port taken from the latest identity request; while that port is zero, nothing is
 * sent.
 */
#include "sim/Controller_Simulator.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef _WIN32
#include <process.h>
#define talvo_getpid _getpid
#else
#include <unistd.h>
#define talvo_getpid getpid
#endif

namespace talvo::sim {

namespace {

// Writes the low byte first into bytes that must already exist: 0x01020304 at 3 puts 04 03 02 01
// into bytes 3 to 6.
void Put_Int32(std::vector<uint8_t>& d, std::size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies text into a fixed slot; the slot is as long as the text, at most width bytes.
void Put_Text(std::vector<uint8_t>& d, std::size_t at, const std::string& text, std::size_t width) {
    const std::size_t n = std::min(width, text.size());
    // The resize also cuts off whatever lay beyond the text, so the text has to be the last field
    // put into a datagram.
    d.resize(at + n);
    std::memcpy(d.data() + at, text.data(), n);
}

// Longest single wait for a datagram. It bounds how late the worker notices Stop or a reply queued
// meanwhile by another thread.
constexpr auto Idle_Wait = std::chrono::milliseconds(20);

// The commands the system sends; every other code is malformed unless a test adds it.
bool Known_Command(uint8_t code) {
    return code == 1 || code == 2 || code == 3 || code == 5 || code == 8 || code == 10 || code == 11;
}

} // namespace

// Start, the destination in Send_Now and a spoofed sender all go through this test, which keeps
// the simulator's traffic on the local host.
bool Is_Loopback(const std::string& ip) {
    return Is_IPv4_Text(ip) && ip.rfind("127.", 0) == 0;
}

// What a handler replies through. Its replies enter Queue_Reply and so meet the same faults as
// built-in ones, unlike those given to Send_To_Client. It lives on Handle's stack, so a handler
// must not keep it after returning.
class Controller_Simulator::Sink : public Reply_Sink {
  public:
    explicit Sink(Controller_Simulator& owner) : Owner(owner) {}
    void Reply(std::vector<uint8_t> datagram) override { Owner.Queue_Reply(std::move(datagram)); }

  private:
    Controller_Simulator& Owner;
};

Controller_Simulator::Controller_Simulator() = default;

Controller_Simulator::~Controller_Simulator() {
    Stop();
}

// An earlier run is stopped first, so a false result leaves the simulator stopped. Handlers, log,
// faults and machine state carry over a restart.
bool Controller_Simulator::Start(const std::string& ip) {
    Stop();
    if (!Is_Loopback(ip))
        return false;
    auto endpoint = std::make_unique<Udp_Socket>();
    if (!endpoint->Bind(ip, Port))
        return false;
    Endpoint = std::move(endpoint);
    Bound_IP = ip;
    // Socket, address and flag are set before the thread exists; with Stopping still true, Run
    // would leave at once.
    Stopping = false;
    Worker = std::thread([this] { Run(); });
    return true;
}

bool Controller_Simulator::Start_On_Free_Loopback() {
    const int offset = static_cast<int>(talvo_getpid() % 200);
    for (int i = 0; i < 240; ++i) {
        const int host = 10 + (offset + i) % 240;
        if (Start("127.0.0." + std::to_string(host)))
            return true;
    }
    return false;
}

void Controller_Simulator::Stop() {
    {
        std::lock_guard lock(Guard);
        Stopping = true;
    }
    // Joined without Guard, which the worker needs to see the flag. The sockets go only
    // afterwards, since the worker uses them. A handler must not call Stop: the worker would be
    // joining itself.
    if (Worker.joinable())
        Worker.join();
    Endpoint.reset();
    Spoof_Endpoints.clear();
}

std::string Controller_Simulator::Address() const {
    return Bound_IP;
}

void Controller_Simulator::Set_Identity(const Sim_Identity& identity) {
    std::lock_guard lock(Guard);
    Identity_ = identity;
}

Sim_Identity Controller_Simulator::Identity() const {
    std::lock_guard lock(Guard);
    return Identity_;
}

void Controller_Simulator::Set_Machine(const Sim_Machine& machine) {
    std::lock_guard lock(Guard);
    // A job under way is dropped uncounted; left running, its clock would override the state given
    // here.
    Job_Running = false;
    Machine_ = machine;
}

void Controller_Simulator::Update_Machine(const std::function<void(Sim_Machine&)>& change) {
    std::lock_guard lock(Guard);
    // Settling first lets the callback see finished jobs in Job_Count. The callback runs with
    // Guard held, so it must not call back into the simulator.
    Settle_Job_Locked();
    // Taken after settling, so a job that just ended by itself is not mistaken for a change made
    // by hand.
    const uint8_t before = Machine_.Machine_State;
    change(Machine_);
    // Setting the machine state by hand takes over from a running job.
    if (Machine_.Machine_State != before)
        Job_Running = false;
}

Sim_Machine Controller_Simulator::Machine() const {
    std::lock_guard lock(Guard);
    return Machine_Locked();
}

void Controller_Simulator::Start_Job(const Sim_Job& job) {
    std::lock_guard lock(Guard);
    // A job that ended by itself is counted before the next one starts.
    Settle_Job_Locked();
    Job = job;
    Job_Running = true;
    Job_Start = Clock::now();
    // State 2 is what Settle_Job_Locked looks for to tell a running job from a finished one.
    Machine_.Machine_State = 2;
    Machine_.Job_Progress = 0;
    Machine_.Job_Time = 0;
    Machine_.Running_File_Name = job.File_Name;
}

void Controller_Simulator::Settle_Job_Locked() {
    if (!Job_Running)
        return;
    if (Job.Back_To_Back) {
        // The jobs finished so far are counted; the one running goes on.
        const auto total = std::max<Clock::duration::rep>(1, Job.Duration.count());
        const auto done =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Job_Start).count() / total;
        Machine_.Job_Count += static_cast<int32_t>(done);
        // Moving the start keeps counted jobs from being counted again. With 1000 ms jobs and 3500
        // ms elapsed, 3 are added, the start moves on 3000 ms and 500 ms of the fourth remain.
        Job_Start += Job.Duration * done;
        return;
    }
    // Repeating this does no harm: the count rises only when the job ends, and Job_Running is then
    // cleared.
    Machine_ = Machine_Locked();
    if (Machine_.Machine_State != 2)
        Job_Running = false;
}

// The machine as it stands now: a running job's progress follows the clock.
Sim_Machine Controller_Simulator::Machine_Locked() const {
    // Works on a copy, so reading never advances the stored count; only Settle_Job_Locked makes a
    // finished job permanent.
    Sim_Machine m = Machine_;
    if (!Job_Running)
        return m;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Job_Start);
    const auto total = std::max<std::chrono::milliseconds::rep>(1, Job.Duration.count());
    m.Job_Time = static_cast<int32_t>(elapsed.count() / 1000);
    // With 1000 ms jobs and 2750 ms elapsed, the count is 2 higher, the job time 0 s and the
    // progress 75.
    if (Job.Back_To_Back) {
        const auto into = elapsed.count() % total;
        m.Job_Count = Machine_.Job_Count + static_cast<int32_t>(elapsed.count() / total);
        m.Job_Time = static_cast<int32_t>(into / 1000);
        m.Job_Progress = static_cast<uint8_t>(into * 100 / total);
    } else if (elapsed.count() >= total) {
        m.Job_Progress = 100;
        m.Machine_State = 0;
        m.Job_Count = Machine_.Job_Count + 1;
        // The time stops at the job's own length, however long ago it ended: a 1500 ms job stays
        // at 1 s.
        m.Job_Time = static_cast<int32_t>(total / 1000);
    } else {
        m.Job_Progress = static_cast<uint8_t>(elapsed.count() * 100 / total);
    }
    return m;
}

void Controller_Simulator::Set_Faults(const Sim_Faults& faults) {
    std::lock_guard lock(Guard);
    Faults_ = faults;
}

Sim_Faults Controller_Simulator::Faults() const {
    std::lock_guard lock(Guard);
    return Faults_;
}

// Replaces the built-in reply as well as any earlier handler. An empty handler leaves the command
// unanswered, because Handle finds the entry and looks no further.
void Controller_Simulator::Set_Command_Handler(uint8_t code, Command_Handler handler) {
    std::lock_guard lock(Guard);
    Handlers[code] = std::move(handler);
}

std::vector<Sim_Request> Controller_Simulator::Requests() const {
    std::lock_guard lock(Guard);
    return Log;
}

std::vector<Sim_Request> Controller_Simulator::Requests_Of(uint8_t command) const {
    std::lock_guard lock(Guard);
    std::vector<Sim_Request> out;
    std::copy_if(Log.begin(), Log.end(), std::back_inserter(out),
                 [command](const Sim_Request& r) { return r.Command() == command; });
    return out;
}

void Controller_Simulator::Clear_Requests() {
    std::lock_guard lock(Guard);
    Log.clear();
}

std::vector<Sim_Request> Controller_Simulator::Malformed_Requests() const {
    std::lock_guard lock(Guard);
    return Malformed;
}

std::size_t Controller_Simulator::Malformed_Count() const {
    std::lock_guard lock(Guard);
    return Malformed.size();
}

int Controller_Simulator::Replies_Held() const {
    std::lock_guard lock(Guard);
    return Held_Count;
}

int Controller_Simulator::Replies_Dropped() const {
    std::lock_guard lock(Guard);
    return Dropped_Count;
}

// Checks layout only: 2, 0, the command, then the length that command needs. Run may still accept
// a code refused here if a handler was added for it.
bool Controller_Simulator::Well_Formed(std::span<const uint8_t> d) {
    if (d.size() < 3 || d[0] != 2 || d[1] != 0)
        return false;
    switch (d[2]) {
    case 1: // status
    case 5: // job-counter reset
        return d.size() == 3;
    case 2: // identity: the receive port in bytes 7..10
        return d.size() == 11;
    case 3: // date/time
        return d.size() == 9;
    case 8: // tool index in byte 3
        return d.size() == 4;
    case 10: {
        // Size, folder length n (1..30), folder, 0, file name, 0: 18 + n + m bytes, m at least 1.
        if (d.size() < 19)
            return false;
        const std::size_t n = d[15];
        // The length is tested before d[16 + n] is read. A 3-byte folder and a 5-byte name make 26
        // bytes: folder at 16 to 18, zero at 19, name at 20 to 24, zero at 25.
        if (n < 1 || n > 30 || d.size() < 19 + n || d[16 + n] != 0 || d.back() != 0)
            return false;
        // The first zero after the folder's own must be the last byte, so a name with a zero
        // inside is refused.
        return std::find(d.begin() + 17 + static_cast<std::ptrdiff_t>(n), d.end() - 1, uint8_t{0}) ==
               d.end() - 1;
    }
    case 11: // chunk number and 1..1449 bytes
        return d.size() >= 12 && d.size() <= 1460;
    default:
        return false;
    }
}

bool Controller_Simulator::Wait_For_Request(const std::function<bool(const Sim_Request&)>& match,
                                            std::chrono::milliseconds timeout) {
    std::unique_lock lock(Guard);
    // The whole log is searched, so a request that came before the call counts too; call
    // Clear_Requests first to wait for a new one. The match function runs with Guard held.
    return Request_Seen.wait_for(lock, timeout, [&] { return std::any_of(Log.begin(), Log.end(), match); });
}

bool Controller_Simulator::Wait_For_Command(uint8_t command, std::chrono::milliseconds timeout,
                                            std::size_t count) {
    std::unique_lock lock(Guard);
    // count is the total in the log, not the number since the call: with one already logged, 2
    // waits for one more.
    return Request_Seen.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(
                   std::count_if(Log.begin(), Log.end(), [command](const Sim_Request& r) {
                       return r.Command() == command;
                   })) >= count;
    });
}

uint16_t Controller_Simulator::Client_Port() const {
    std::lock_guard lock(Guard);
    return Client_Port_;
}

std::string Controller_Simulator::Client_IP() const {
    std::lock_guard lock(Guard);
    return Client_IP_;
}

std::vector<uint8_t> Controller_Simulator::Identity_Reply(const Sim_Identity& identity) {
    std::vector<uint8_t> d(11, 0);
    d[2] = 2;
    Put_Int32(d, 3, identity.Serial_Number);
    // Carries the version's bits over unchanged, where a numeric conversion could alter them.
    Put_Int32(d, 7, std::bit_cast<int32_t>(identity.Core_Version));
    // The controller fills the whole 30-byte slot; shorter texts are padded with zeros.
    std::string text = identity.Software_Version;
    // Padding here and the cut in Put_Text make every identity reply 41 bytes long.
    text.resize(std::max<std::size_t>(text.size(), 30), '\0');
    Put_Text(d, 11, text, 30);
    return d;
}

std::vector<uint8_t> Controller_Simulator::Status_Reply(const Sim_Machine& m) {
    std::vector<uint8_t> d(15, 0);
    d[2] = 1;
    d[3] = m.Job_Progress;
    d[4] = m.Machine_State;
    d[5] = m.Alarm_Code;
    Put_Int32(d, 6, m.Job_Count);
    d[10] = m.Tool_Change_Byte;
    Put_Int32(d, 11, m.Job_Time);
    std::string text = m.Running_File_Name;
    // Likewise 32 bytes for any file name, so a status reply is always 47 bytes.
    text.resize(std::max<std::size_t>(text.size(), 32), '\0');
    Put_Text(d, 15, text, 32);
    return d;
}

std::vector<uint8_t> Controller_Simulator::Ack_Reply(uint8_t type) {
    return {0, 0, type};
}

void Controller_Simulator::Run() {
    for (;;) {
        auto wait = Idle_Wait;
        {
            std::lock_guard lock(Guard);
            if (Stopping)
                break;
            if (!Outgoing.empty()) {
                const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
                    Outgoing.front().Due - Clock::now());
                // A reply due in 7 ms shortens the wait to 7, an overdue one to 0, and one due in
                // 500 ms leaves it at 20. Held replies are not considered here, so they can leave
                // slightly after their time.
                wait = std::clamp(until, std::chrono::milliseconds(0), Idle_Wait);
            }
        }
        if (auto datagram = Endpoint->Receive(static_cast<int>(wait.count()))) {
            Sim_Request request{std::move(datagram->Data), Clock::now(), datagram->Sender_IP,
                                datagram->Sender_Port};
            bool well_formed = Well_Formed(request.Data);
            {
                std::lock_guard lock(Guard);
                // Logged before the verdict, so malformed requests also appear in Requests and
                // satisfy the waiting calls.
                Log.push_back(request);
                // A command a test has added is checked for its framing only.
                if (!well_formed && !Known_Command(request.Command()) && Handlers.count(request.Command()) &&
                    request.Data.size() >= 3 && request.Data[0] == 2 && request.Data[1] == 0)
                    well_formed = true;
                if (!well_formed)
                    Malformed.push_back(request);
            }
            // Waiters wake before Handle runs, so a request being seen does not yet mean that its
            // reply is queued or the client port updated.
            Request_Seen.notify_all();
            if (well_formed)
                Handle(request);
        }
        Flush_Due();
    }
}

void Controller_Simulator::Handle(const Sim_Request& request) {
    Sink sink(*this);
    Command_Handler custom;
    std::vector<uint8_t> reply;
    {
        std::lock_guard lock(Guard);
        const uint8_t command = request.Command();
        // Done even when a handler answers the identity request, since sending depends on it. The
        // port is read low byte first: 0x39, 0x30 is 12345.
        if (command == 2 && request.Data.size() >= 11) {
            // The identity request tells the controller where to send its replies.
            Client_IP_ = request.Sender_IP;
            Client_Port_ = static_cast<uint16_t>(request.Data[7] | request.Data[8] << 8);
        }
        if (auto it = Handlers.find(command); it != Handlers.end()) {
            // Copied so that it can run after Guard is released: it may then call the simulator,
            // and Set_Command_Handler may replace it meanwhile.
            custom = it->second;
        } else if (command == 2) {
            reply = Identity_Reply(Identity_);
        } else if (command == 3) {
            reply = Ack_Reply(3);
        } else if (command == 1) {
            reply = Status_Reply(Machine_Locked());
        } else if (command == 5) {
            // Jobs already finished are counted before the reset; otherwise they would show up
            // again after it.
            Settle_Job_Locked();
            Machine_.Job_Count = 0;
            reply = Ack_Reply(5);
        }
    }
    if (custom)
        custom(request, sink);
    else if (!reply.empty())
        Queue_Reply(std::move(reply));
}

bool Controller_Simulator::Chance(int percent) {
    // Needs Guard for the shared generator. 30 hits on remainders 0 to 29; zero or less draws no
    // number, so a fault that is off does not shift the random sequence.
    return percent > 0 && static_cast<int>(Random() % 100) < percent;
}

void Controller_Simulator::Push_Outgoing(Pending pending) {
    // Inserts behind entries with the same due time, so equal ones keep their order. Run and
    // Flush_Due rely on the front being the earliest.
    const auto at = std::upper_bound(Outgoing.begin(), Outgoing.end(), pending.Due,
                                     [](Clock::time_point due, const Pending& p) { return due < p.Due; });
    Outgoing.insert(at, std::move(pending));
}

void Controller_Simulator::Queue_Reply(std::vector<uint8_t> data) {
    std::lock_guard lock(Guard);
    if (Faults_.Silent)
        return;
    // With a type chosen, replies of other types skip every fault below and are due at once; only
    // Silent stops them.
    if (Faults_.Only_Reply_Type != 0 && (data.size() < 3 || data[2] != Faults_.Only_Reply_Type)) {
        Push_Outgoing({Clock::now(), std::move(data)});
        return;
    }
    if (Faults_.Drop_Next_Replies > 0) {
        --Faults_.Drop_Next_Replies;
        ++Dropped_Count;
        return;
    }
    if (Chance(Faults_.Drop_Percent)) {
        ++Dropped_Count;
        return;
    }
    auto delay = std::chrono::milliseconds(Faults_.Delay_Ms);
    if (Faults_.Jitter_Max_Ms > 0) {
        // The lower bound is brought within 0 and the maximum, as the distribution needs: a
        // minimum of 50 with a maximum of 20 gives exactly 20.
        const int low = std::max(0, std::min(Faults_.Jitter_Min_Ms, Faults_.Jitter_Max_Ms));
        delay +=
            std::chrono::milliseconds(std::uniform_int_distribution<int>(low, Faults_.Jitter_Max_Ms)(Random));
    }
    const auto due = Clock::now() + delay;
    std::vector<Pending> copies;
    if (Faults_.Duplicate_Replies || Chance(Faults_.Duplicate_Percent))
        copies.push_back({due + std::chrono::milliseconds(std::max(0, Faults_.Duplicate_Gap_Ms)), data});
    // The duplicate is made first because data is moved away here. The original goes in front,
    // giving Flush_Due the earliest due time to test.
    copies.insert(copies.begin(), Pending{due, std::move(data)});
    if (!Held.empty()) {
        // The held reply follows this one out.
        for (auto& c : copies)
            Push_Outgoing(std::move(c));
        // Pushed second with this reply's due time, so it lands directly behind it: the two have
        // changed places.
        for (auto& h : Held)
            Push_Outgoing({due, std::move(h.Data)});
        Held.clear();
        return;
    }
    if (Chance(Faults_.Reorder_Percent)) {
        for (auto& c : copies)
            c.Due += std::chrono::milliseconds(std::max(0, Faults_.Reorder_Hold_Ms));
        // Held is empty here, so just one reply and its duplicate wait at a time. If no other
        // reply follows, Flush_Due releases them once the hold time is over.
        Held = std::move(copies);
        ++Held_Count;
        return;
    }
    for (auto& c : copies)
        Push_Outgoing(std::move(c));
}

void Controller_Simulator::Flush_Due() {
    std::vector<std::vector<uint8_t>> due;
    std::string spoof;
    {
        std::lock_guard lock(Guard);
        const auto now = Clock::now();
        // Must come before the loop below, which then sends these in the same pass.
        if (!Held.empty() && Held.front().Due <= now) {
            for (auto& h : Held)
                Push_Outgoing({now, std::move(h.Data)});
            Held.clear();
        }
        while (!Outgoing.empty() && Outgoing.front().Due <= now) {
            due.push_back(std::move(Outgoing.front().Data));
            Outgoing.pop_front();
        }
        // Read when sending, so a change of the spoofed address also affects replies already
        // queued.
        spoof = Faults_.Spoof_From_IP;
    }
    // Sent after Guard is released, because Send_Now takes it itself.
    for (const auto& d : due)
        Send_Now(d, spoof);
}

void Controller_Simulator::Send_To_Client(std::span<const uint8_t> datagram, const std::string& from_ip) {
    // Goes out at once on the caller's thread, past the queue and the drop, delay and reorder
    // faults.
    Send_Now(std::vector<uint8_t>(datagram.begin(), datagram.end()), from_ip);
}

void Controller_Simulator::Send_Now(const std::vector<uint8_t>& data, const std::string& from_ip) {
    std::string to_ip;
    uint16_t to_port;
    Udp_Socket* from = nullptr;
    {
        std::lock_guard lock(Guard);
        to_ip = Client_IP_;
        to_port = Client_Port_;
        if (to_port == 0 || !Is_Loopback(to_ip))
            return;
        if (from_ip.empty() || from_ip == Bound_IP) {
            from = Endpoint.get();
        } else if (Is_Loopback(from_ip)) {
            // One socket per spoofed address is kept for reuse. Port 0 lets the system choose one;
            // after a failed bind the entry stays empty, this datagram is not sent, and the next
            // one tries again.
            auto& spoof = Spoof_Endpoints[from_ip];
            if (!spoof) {
                spoof = std::make_unique<Udp_Socket>();
                if (!spoof->Bind(from_ip, 0))
                    spoof.reset();
            }
            from = spoof.get();
        }
    }
    // The socket is used without Guard and Stop frees it, so calls from other threads must have
    // returned before Stop.
    if (from)
        from->Send_To(data, to_ip, to_port);
}

} // namespace talvo::sim
