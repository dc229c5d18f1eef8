#pragma once
// Plays the controller's side of a recording (link/Recording_Format.h) through a
// Controller_Simulator: each request is answered with the recorded reply of its kind, in the
// recorded order and after the recorded delay, and left unanswered where the controller was
// silent. The recording's clock starts with the first request that arrives; the simulator sends
// the replies to the receive port the program announced, as the controller does.

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "link/Recording_Format.h"
#include "sim/Controller_Simulator.h"

namespace talvo::sim {

struct Replay_Options {
    double Speed = 1.0; // 10: ten recorded seconds in one
    bool Loop = false;  // start over after the end instead of falling silent
};

// A reply recorded later than this after its request leaves this long after it: no real
// controller answers after a minute, and a damaged time must not hold the replay for ever.
inline constexpr uint64_t Longest_Reply_Delay_Us = 60'000'000;

// The datagrams to play, in recorded order, read as the replay goes (a recording of any size is
// played in bounded memory); read once more from the start for each loop.
class Replay_Source {
  public:
    virtual ~Replay_Source() = default;
    virtual bool Next(Recorded_Datagram& out) = 0;
    virtual void Rewind() = 0;
};

// A recording file and its older segments, read a datagram at a time.
class Recording_File_Source : public Replay_Source {
  public:
    explicit Recording_File_Source(const std::filesystem::path& file) : Reader(file) {}
    bool Next(Recorded_Datagram& out) override { return Reader.Next(out); }
    void Rewind() override { Reader.Rewind(); }
    const std::vector<std::string>& Problems() const { return Reader.Problems(); }

  private:
    Recording_Reader Reader;
};

class Controller_Replay {
  public:
    // Takes over every command of simulator; call before simulator.Start(). Reads the source
    // through once here, for its requests and its end.
    Controller_Replay(Controller_Simulator& simulator, std::unique_ptr<Replay_Source> source,
                      Replay_Options options = {});
    // A recording in memory.
    Controller_Replay(Controller_Simulator& simulator, const std::vector<Recorded_Datagram>& recording,
                      Replay_Options options = {});
    ~Controller_Replay();
    Controller_Replay(const Controller_Replay&) = delete;
    Controller_Replay& operator=(const Controller_Replay&) = delete;

    // Requests the recording holds; 0 means there is nothing to play.
    std::size_t Recorded_Requests() const;
    // The recording has run to its end (never with Loop) and every reply is out.
    bool Played() const;
    // Times the recording has started over (Loop).
    int Loops() const;
    // Replies recorded more than Longest_Reply_Delay_Us after their request.
    std::size_t Capped_Delays() const;

  private:
    struct Player;
    Controller_Simulator& Simulator;
    // Shared with the simulator's command handlers, which may still run while this goes.
    std::shared_ptr<Player> Shared;
    std::thread Sender;
};

// The kind a request or reply belongs to: its command or reply type, and for tools the index.
uint32_t Exchange_Kind(std::span<const uint8_t> datagram);

} // namespace talvo::sim
