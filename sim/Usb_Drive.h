#pragma once
// The USB drive plugged into the simulated controller: answers the transfer header (command 10)
// and the file chunks (command 11), writes the file into a folder that stands for the drive, and
// can be told to misbehave. Names from the header never leave that folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/Controller_Simulator.h"

namespace talvo::sim {

struct Usb_Drive_Faults {
    bool No_Drive = false;           // the header is answered with 233
    uint8_t Header_Status = 0;       // any other answer to the header (0 = ready)
    bool Short_Header_Reply = false; // the header answer ends before its status byte
    int Cancel_At_Chunk = -1;        // this chunk number is answered "cancelled" (2)
    int Write_Fail_At_Chunk = -1;    // this chunk number is answered "cannot write" (1)
    int Silent_From_Chunk = -1;      // from this chunk number on nothing is answered
    int Lose_Next_Acks = 0;          // the next n acknowledgements are lost (the chunk is written)
    int Lose_Ack_Percent = 0;        // each acknowledgement is lost with this chance
    int Lose_Chunk_Percent = 0;      // each chunk is lost on the way with this chance (not written)
    bool Duplicate_Acks = false;     // every acknowledgement is sent twice
    int Ack_Delay_Ms = 0;            // a slow drive: each chunk takes this long to answer
    uint32_t Seed = 2024;            // for the chances above (repeatable)
};

struct Usb_Drive_File {
    std::string Folder; // as the header sent it
    std::string Name;   // as the header sent it
    int32_t Declared_Size = 0;
    int64_t Bytes_Written = 0;
    bool Complete = false;
    std::filesystem::path Path;   // where it was written
    uint64_t Hash = 0;            // FNV-1a of the bytes written
    std::vector<int> Chunk_Sizes; // of each chunk written, in order (only while data is kept)
};

class Usb_Drive {
  public:
    // Installs the handlers of commands 10 and 11 on sim; files go below root.
    Usb_Drive(Controller_Simulator& sim, std::filesystem::path root);
    ~Usb_Drive();
    Usb_Drive(const Usb_Drive&) = delete;
    Usb_Drive& operator=(const Usb_Drive&) = delete;

    void Set_Faults(const Usb_Drive_Faults& faults);
    // Off: nothing is written to disk, only counted and hashed (for very large files).
    void Set_Keep_Data(bool keep);
    // On: the simulator's request log is emptied after each chunk, so it does not grow with the file.
    void Set_Forget_Requests(bool forget);

    Usb_Drive_File Last_File() const;
    int Headers_Seen() const;
    int Chunks_Seen() const; // every chunk datagram, repeats included
    int Acks_Sent() const;

    // Where a header's folder and file name land below root: separators split, "", "." and ".."
    // dropped, ':' removed; "\\" alone is the root. An unusable file name gives an empty path.
    static std::filesystem::path Target_Path(const std::filesystem::path& root, const std::string& folder,
                                             const std::string& name);
    static uint64_t Hash_Bytes(uint64_t hash, const uint8_t* data, std::size_t size);
    static constexpr uint64_t Hash_Start = 1469598103934665603ull;

  private:
    struct State;
    Controller_Simulator& Sim;
    // Shared with the installed handlers, so a handler that is still running keeps it alive.
    std::shared_ptr<State> Drive;
};

} // namespace talvo::sim
