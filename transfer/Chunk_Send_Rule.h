#pragma once
// When the send worker puts a chunk out, ignores a reply or gives up, as a small state machine
// without sockets or threads: the worker feeds it polls and replies and does what it answers.

#include <cstdint>
#include <span>

namespace talvo {

struct Transfer_Timing {
    // One poll: the longest wait for an acknowledgement before the counters move on.
    int Poll_Ms = 2;
    // A chunk goes out again when this many polls have passed since it was last put out (about 200 ms).
    int Resend_Polls = 100;
    // The transfer gives up after this many polls without an acknowledgement (about 50 s).
    int Give_Up_Polls = 25000;
    // Right after a chunk goes out the worker watches for its acknowledgement awake for at most
    // this long (within the first poll), as long as the previous one came within it: being woken
    // by the receive thread costs as much as a loopback or LAN round trip. 0: always sleep.
    int Spin_Us = 1500;
};

enum class Chunk_Action {
    Wait,         // keep waiting; nothing goes out
    Put_Out,      // put the current chunk out (again)
    Acknowledged, // the chunk is taken: go on with the next one
    Give_Up,      // no acknowledgement within the limit
    Cancelled,    // the operator cancelled on the controller
    Write_Failed, // the controller cannot write the file
};

// One transfer's chunks, one after the other.
//
// Bounded quick resend: a reply of another type, or an acknowledgement with an older count, may
// be the controller asking for the chunk again, so it is answered by putting the chunk out at
// once; but only once per timed put-out (the first send and each 200 ms resend). Otherwise each
// extra copy earns another stale reply, which earns another copy, and a network that duplicates
// or reorders datagrams floods the controller. Replies that answer the previous chunk's extra
// copies (one per copy beyond the first, carrying that chunk's count) are expected and ignored,
// so that one duplicate does not make every later chunk go out twice.
//
// The give-up limit counts polls since the header reply or the last acknowledgement: replies of
// other types (status replies after a reconnect, say) do not keep a dead transfer alive.
class Chunk_Send_Rule {
  public:
    explicit Chunk_Send_Rule(Transfer_Timing timing = {}) : Timing(timing) {}

    // The next chunk, right after the header reply or the previous acknowledgement. Always Put_Out.
    Chunk_Action Begin(int32_t chunk_number);
    // One poll has passed without a reply: Wait, Put_Out (the timed resend) or Give_Up.
    Chunk_Action Poll();
    // A reply has arrived while the chunk waits.
    Chunk_Action Reply(std::span<const uint8_t> datagram);

    // Copies of the current chunk put out so far.
    int Copies() const { return Copies_; }

  private:
    Chunk_Action Stale_Reply(bool echo_of_previous);

    Transfer_Timing Timing;
    int32_t Index = 0; // the current chunk's number + 1: the count that acknowledges it
    int Polls = 0;     // since the header reply or the last acknowledgement
    int Resend = 0;    // since the chunk was last put out
    bool Quick_Resend = false;
    int Copies_ = 0;
    int Echoes_Expected = 0; // answers still due to the previous chunk's extra copies
};

} // namespace talvo
