#pragma once
// A stand-in for the TALVO controller: answers the system's requests on <address>:65535 from the
// controller's side, records every request, and can be told to misbehave. Used by the tests and
// by the talvo-sim demo program. Loopback addresses only.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/Udp_Socket.h"

namespace talvo::sim {

using Clock = std::chrono::steady_clock;

struct Sim_Request {
    std::vector<uint8_t> Data;
    Clock::time_point Time;
    std::string Sender_IP;
    uint16_t Sender_Port = 0;
    uint8_t Command() const { return Data.size() > 2 ? Data[2] : 0; }
};

struct Sim_Identity {
    int32_t Serial_Number = 4321;
    float Core_Version = 2.5f;
    std::string Software_Version = "TALVO MILL";
};

struct Sim_Machine {
    uint8_t Job_Progress = 0;
    uint8_t Machine_State = 0; // 2 = machining
    uint8_t Alarm_Code = 255;  // 255 = no alarm
    int32_t Job_Count = 0;
    uint8_t Tool_Change_Byte = 1; // 0 = a tool change is pending
    int32_t Job_Time = 0;         // seconds
    std::string Running_File_Name;
};

struct Sim_Faults {
    bool Silent = false;            // records requests, answers nothing
    int Drop_Next_Replies = 0;      // the next n replies are lost
    int Drop_Percent = 0;           // each reply is lost with this chance (seeded, repeatable)
    bool Duplicate_Replies = false; // every reply is sent twice
    int Delay_Ms = 0;               // every reply leaves this late
    std::string Spoof_From_IP;      // when set, replies leave from this loopback address instead
    int Duplicate_Percent = 0;      // each reply is sent twice with this chance
    // A copy leaves this much after its original, as a duplicating network delivers it: after
    // the receiver has acted on the first.
    int Duplicate_Gap_Ms = 1;
    // Each reply is held back with this chance and sent right after the next one; a held reply
    // that no other follows leaves alone after Reorder_Hold_Ms.
    int Reorder_Percent = 0;
    int Reorder_Hold_Ms = 1000;
    int Jitter_Min_Ms = 0; // each reply leaves a random extra delay from this range (on top of Delay_Ms)
    int Jitter_Max_Ms = 0;
    // When set, the faults above (but Silent) touch only replies of this type, for example 11 for
    // the chunk acknowledgements after a header that got through.
    uint8_t Only_Reply_Type = 0;
};

// A scripted machining job: progress climbs from 0 to 100 over Duration; then the job counter
// goes up by one and the machine stops. Back to back, the next job starts the moment one ends:
// the counter rises, job time and progress fall back to 0 and the machine never stops.
struct Sim_Job {
    std::chrono::milliseconds Duration{60000};
    std::string File_Name = "PART-0001.NC";
    bool Back_To_Back = false;
};

class Controller_Simulator;

// Where a command handler puts its answer.
class Reply_Sink {
  public:
    virtual ~Reply_Sink() = default;
    virtual void Reply(std::vector<uint8_t> datagram) = 0;
};

using Command_Handler = std::function<void(const Sim_Request&, Reply_Sink&)>;

class Controller_Simulator {
  public:
    static constexpr uint16_t Port = 65535;

    Controller_Simulator();
    ~Controller_Simulator();
    Controller_Simulator(const Controller_Simulator&) = delete;
    Controller_Simulator& operator=(const Controller_Simulator&) = delete;

    // Binds ip:65535 (a loopback address) and starts answering. False when the bind fails.
    bool Start(const std::string& ip);
    // Binds the first free 127.0.0.x, starting at an offset taken from the process id so that
    // tests running side by side pick different addresses.
    bool Start_On_Free_Loopback();
    void Stop();
    std::string Address() const;

    // --- What the controller knows.
    void Set_Identity(const Sim_Identity& identity);
    Sim_Identity Identity() const;
    void Set_Machine(const Sim_Machine& machine);
    // Changes the machine; a change of Machine_State ends a running job where it stands.
    void Update_Machine(const std::function<void(Sim_Machine&)>& change);
    Sim_Machine Machine() const; // including a running job's progress at this moment
    void Start_Job(const Sim_Job& job);
    void Set_Faults(const Sim_Faults& faults);
    Sim_Faults Faults() const;
    // Answers command `code` with `handler` instead of the built-in behaviour (or adds a command).
    void Set_Command_Handler(uint8_t code, Command_Handler handler);

    // --- What it saw.
    // Every request received, malformed ones included.
    std::vector<Sim_Request> Requests() const;
    std::vector<Sim_Request> Requests_Of(uint8_t command) const;
    void Clear_Requests();
    // Requests with wrong framing bytes (0 and 1 must be 2 and 0), a command never sent, or a
    // length wrong for their command. They are recorded here as well and never answered.
    std::vector<Sim_Request> Malformed_Requests() const;
    std::size_t Malformed_Count() const;
    // Replies held back by the reordering fault so far.
    int Replies_Held() const;
    // Replies lost by the loss faults so far.
    int Replies_Dropped() const;
    // Whether a request is framed right and as long as its command requires.
    static bool Well_Formed(std::span<const uint8_t> request);
    // Waits until a request satisfies the predicate (looking at all recorded so far).
    bool Wait_For_Request(const std::function<bool(const Sim_Request&)>& match,
                          std::chrono::milliseconds timeout);
    bool Wait_For_Command(uint8_t command, std::chrono::milliseconds timeout, std::size_t count = 1);

    // The receive port the last identity request announced (0 before any).
    uint16_t Client_Port() const;
    std::string Client_IP() const;
    // Sends any datagram to the client's receive port, from this controller's address or,
    // when from_ip is given, from that loopback address.
    void Send_To_Client(std::span<const uint8_t> datagram, const std::string& from_ip = {});

    // Encoders of the controller's replies.
    static std::vector<uint8_t> Identity_Reply(const Sim_Identity& identity);
    static std::vector<uint8_t> Status_Reply(const Sim_Machine& machine);
    static std::vector<uint8_t> Ack_Reply(uint8_t type);

  private:
    class Sink;
    struct Pending {
        Clock::time_point Due;
        std::vector<uint8_t> Data;
    };

    void Run();
    void Handle(const Sim_Request& request);
    void Queue_Reply(std::vector<uint8_t> data);
    void Push_Outgoing(Pending pending);
    bool Chance(int percent);
    void Send_Now(const std::vector<uint8_t>& data, const std::string& from_ip);
    void Flush_Due();
    Sim_Machine Machine_Locked() const;
    void Settle_Job_Locked();

    mutable std::mutex Guard;
    std::condition_variable Request_Seen;
    std::unique_ptr<Udp_Socket> Endpoint;
    std::map<std::string, std::unique_ptr<Udp_Socket>> Spoof_Endpoints;
    std::string Bound_IP;
    std::thread Worker;
    bool Stopping = false;

    Sim_Identity Identity_;
    Sim_Machine Machine_;
    Sim_Faults Faults_;
    bool Job_Running = false;
    Sim_Job Job;
    Clock::time_point Job_Start;
    std::map<uint8_t, Command_Handler> Handlers;
    std::vector<Sim_Request> Log;
    std::vector<Sim_Request> Malformed;
    std::deque<Pending> Outgoing; // by due time; equal times keep their order
    std::vector<Pending> Held;    // a reply (and its copy) held back by the reordering fault, due
                                  // to leave alone at Due
    int Held_Count = 0;
    int Dropped_Count = 0;
    std::string Client_IP_;
    uint16_t Client_Port_ = 0;
    std::mt19937 Random{12345};
};

// True for 127.0.0.0/8 in dotted-decimal form.
bool Is_Loopback(const std::string& ip);

} // namespace talvo::sim
