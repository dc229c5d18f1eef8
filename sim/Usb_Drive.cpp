/*
 * Acts as the receiving end of a file transfer: a header opens a target file below the root,
 * numbered chunks fill it, and replies report a status and how many chunks were taken. The
 * constructor hooks Header and Chunk into the simulator, and both work on one shared State whose
 * Guard mutex also covers the setters and getters. A file is open from an accepted header until
 * the declared size is reached, a write is refused or the transfer is cancelled. The configured
 * faults are tested at fixed points along this path, so a loss can fall before or after the data
 * is written.
 */
#include "sim/Usb_Drive.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

namespace talvo::sim {

namespace {

// Reads four bytes, lowest first, so 10 27 00 00 (hex) gives 10000. The caller must have checked
// that d holds at least at + 4 bytes.
int32_t Get_Int32(const std::vector<uint8_t>& d, std::size_t at) {
    return static_cast<int32_t>(uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
                                uint32_t(d[at + 3]) << 24);
}

// One name piece, safe to use below the drive's folder; empty when nothing usable is left.
std::string Clean_Piece(std::string piece) {
    piece.erase(std::remove(piece.begin(), piece.end(), ':'), piece.end());
    piece.erase(std::remove(piece.begin(), piece.end(), '\0'), piece.end());
    // Tested after the removals above, so that ".:." which has just turned into ".." is dropped
    // too.
    if (piece == "." || piece == "..")
        return {};
    return piece;
}

// Gives at least one piece, even for empty text, so callers may use back(). A leading, trailing or
// doubled separator yields an empty piece: "\\A" gives "" and "A".
std::vector<std::string> Split_Pieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::string current;
    for (const char c : text) {
        if (c == '/' || c == '\\') {
            pieces.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    pieces.push_back(current);
    return pieces;
}

// Going through u8string makes the path read the bytes as UTF-8 instead of the platform's narrow
// encoding.
std::filesystem::path Utf8_Path(const std::string& text) {
    return std::u8string(text.begin(), text.end());
}

} // namespace

struct Usb_Drive::State {
    Controller_Simulator* Sim = nullptr;
    std::filesystem::path Root;
    std::mutex Guard;
    Usb_Drive_Faults Faults;
    bool Keep_Data = true;
    bool Forget_Requests = false;
    std::mt19937 Random{2024};
    Usb_Drive_File File;
    std::ofstream Out;
    bool Open = false;
    // Also the number of the chunk expected next, since numbering starts at 0.
    int32_t Count = 0; // chunks taken so far
    int Headers = 0;
    int Chunks = 0;
    int Acks = 0;

    // Draws no number at 0 percent, so a chance that is switched off does not shift the random
    // sequence of the others.
    bool Chance(int percent) { return percent > 0 && static_cast<int>(Random() % 100) < percent; }

    // Needs Guard held. Reaching the declared size is enough: the chunk that crosses it is kept
    // whole, even if it carries more.
    void Finish_If_Complete() {
        if (Open && File.Bytes_Written >= File.Declared_Size) {
            Out.close();
            Open = false;
            File.Complete = true;
        }
    }

    void Header(const Sim_Request& request, Reply_Sink& sink) {
        std::lock_guard lock(Guard);
        ++Headers;
        const auto& d = request.Data;
        auto answer = [&](uint8_t status) {
            if (Faults.Short_Header_Reply)
                sink.Reply({0, 0, 10});
            else
                sink.Reply({0, 0, 10, status});
        };
        // No_Drive and Header_Status are answered before the data is looked at, so an earlier
        // transfer stays as it was.
        if (Faults.No_Drive)
            return answer(233);
        if (Faults.Header_Status != 0)
            return answer(Faults.Header_Status);
        // Size, folder length, folder, 0, name, 0.
        if (d.size() < 18 || d[15] == 0 || d.size() < 18u + d[15])
            return answer(3);
        // With a folder of 3 bytes, the folder is at 16 to 18, its 0 at 19 and the name from 20,
        // so 21 bytes (18 + 3) is the least that leaves room for the closing 0.
        const std::size_t n = d[15];
        const std::string folder(d.begin() + 16, d.begin() + 16 + static_cast<std::ptrdiff_t>(n));
        const auto name_begin = d.begin() + 17 + static_cast<std::ptrdiff_t>(n);
        const auto name_end = std::find(name_begin, d.end(), uint8_t{0});
        if (d[16 + n] != 0 || name_end == d.end())
            return answer(3);
        // From here on the previous transfer is given up, even if this header is refused below. A
        // repeated header therefore starts its file again from chunk 0.
        Out.close();
        Open = false;
        File = {};
        File.Folder = folder;
        File.Name = std::string(name_begin, name_end);
        File.Declared_Size = Get_Int32(d, 7);
        File.Hash = Usb_Drive::Hash_Start;
        File.Path = Usb_Drive::Target_Path(Root, folder, File.Name);
        if (File.Path.empty() || File.Declared_Size < 0)
            return answer(3);
        if (Keep_Data) {
            // The error is not looked at here: a folder that could not be made shows up as a
            // failed open.
            std::error_code error;
            std::filesystem::create_directories(File.Path.parent_path(), error);
            Out.open(File.Path, std::ios::binary | std::ios::trunc);
            if (!Out)
                return answer(1);
        }
        Open = true;
        Count = 0;
        // Seeded again for each accepted header, so the same transfer meets the same losses every
        // time.
        Random.seed(Faults.Seed);
        // A declared size of 0 is complete right here, without any chunk.
        Finish_If_Complete();
        answer(0);
    }

    void Chunk(const Sim_Request& request, Reply_Sink& sink) {
        int delay = 0;
        {
            // The delay is copied under the lock and slept without it, so setters and getters on
            // other threads do not wait for a slow drive.
            std::lock_guard lock(Guard);
            ++Chunks;
            delay = Faults.Ack_Delay_Ms;
        }
        // A slow drive keeps the controller busy; requests wait in the socket meanwhile.
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        bool forget = false;
        {
            std::lock_guard lock(Guard);
            forget = Forget_Requests;
            Take_Chunk(request, sink);
        }
        // Handlers run on the simulator's own thread, so the simulator is there.
        if (forget)
            Sim->Clear_Requests();
    }

    // The caller holds Guard. The chunk number is at byte 7 and the payload starts at byte 11.
    void Take_Chunk(const Sim_Request& request, Reply_Sink& sink) {
        const auto& d = request.Data;
        if (d.size() < 11)
            return;
        const int32_t number = Get_Int32(d, 7);
        if (Faults.Silent_From_Chunk >= 0 && number >= Faults.Silent_From_Chunk)
            return;
        if (Chance(Faults.Lose_Chunk_Percent))
            return;
        if (number == Faults.Cancel_At_Chunk) {
            Out.close();
            Open = false;
            return Ack(sink, 2);
        }
        if (number == Faults.Write_Fail_At_Chunk) {
            Out.close();
            Open = false;
            return Ack(sink, 1);
        }
        // Once the file is complete, late repeats still get status 0, so a sender that missed the
        // last acknowledgement can finish.
        if (!Open && !File.Complete)
            return Ack(sink, 1);
        // The next chunk is written; a repeat of one already taken is only acknowledged again.
        if (number == Count && Open) {
            // With Count at 3, chunk 3 is written and acknowledged with 4; if it comes again it is
            // not written, and the answer is 4 once more.
            const std::size_t k = d.size() - 11;
            if (Keep_Data) {
                Out.write(reinterpret_cast<const char*>(d.data() + 11), static_cast<std::streamsize>(k));
                if (!Out)
                    return Ack(sink, 1);
            }
            File.Hash = Usb_Drive::Hash_Bytes(File.Hash, d.data() + 11, k);
            File.Bytes_Written += static_cast<int64_t>(k);
            // Only kept with the data: a list per chunk would grow with very large files.
            if (Keep_Data)
                File.Chunk_Sizes.push_back(static_cast<int>(k));
            ++Count;
            Finish_If_Complete();
        }
        // Comes after the write, so the sender repeats a chunk that has already been taken.
        if (Faults.Lose_Next_Acks > 0) {
            --Faults.Lose_Next_Acks;
            return;
        }
        if (Chance(Faults.Lose_Ack_Percent))
            return;
        Ack(sink, 0);
        if (Faults.Duplicate_Acks)
            Ack(sink, 0);
    }

    // Sends Count lowest byte first from byte 4: 300 goes out as 44, 1, 0, 0. Acks counts failure
    // answers and duplicates as well.
    void Ack(Reply_Sink& sink, uint8_t status) {
        std::vector<uint8_t> reply{0, 0, 11, status, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i)
            reply[4 + static_cast<std::size_t>(i)] =
                static_cast<uint8_t>(static_cast<uint32_t>(Count) >> (8 * i));
        ++Acks;
        sink.Reply(std::move(reply));
    }
};

Usb_Drive::Usb_Drive(Controller_Simulator& sim, std::filesystem::path root)
    : Sim(sim), Drive(std::make_shared<State>()) {
    Drive->Sim = &sim;
    Drive->Root = std::move(root);
    auto drive = Drive;
    Sim.Set_Command_Handler(10, [drive](const Sim_Request& r, Reply_Sink& s) { drive->Header(r, s); });
    Sim.Set_Command_Handler(11, [drive](const Sim_Request& r, Reply_Sink& s) { drive->Chunk(r, s); });
}

// Puts empty handlers in place, so later requests no longer reach this drive's state.
Usb_Drive::~Usb_Drive() {
    // Handlers may still be running on the simulator's thread: they hold the state themselves.
    Sim.Set_Command_Handler(10, [](const Sim_Request&, Reply_Sink&) {});
    Sim.Set_Command_Handler(11, [](const Sim_Request&, Reply_Sink&) {});
}

// Also restarts the random sequence and the Lose_Next_Acks countdown, even in the middle of a
// transfer.
void Usb_Drive::Set_Faults(const Usb_Drive_Faults& faults) {
    std::lock_guard lock(Drive->Guard);
    Drive->Faults = faults;
    Drive->Random.seed(faults.Seed);
}

void Usb_Drive::Set_Keep_Data(bool keep) {
    std::lock_guard lock(Drive->Guard);
    Drive->Keep_Data = keep;
}

void Usb_Drive::Set_Forget_Requests(bool forget) {
    std::lock_guard lock(Drive->Guard);
    Drive->Forget_Requests = forget;
}

Usb_Drive_File Usb_Drive::Last_File() const {
    std::lock_guard lock(Drive->Guard);
    return Drive->File;
}

int Usb_Drive::Headers_Seen() const {
    std::lock_guard lock(Drive->Guard);
    return Drive->Headers;
}

int Usb_Drive::Chunks_Seen() const {
    std::lock_guard lock(Drive->Guard);
    return Drive->Chunks;
}

int Usb_Drive::Acks_Sent() const {
    std::lock_guard lock(Drive->Guard);
    return Drive->Acks;
}

// Folder "\\PARTS\\..\\A" with name "x/B.NC" gives root/PARTS/A/B.NC: ".." is dropped rather than
// followed, and only the last piece of the name counts.
std::filesystem::path Usb_Drive::Target_Path(const std::filesystem::path& root, const std::string& folder,
                                             const std::string& name) {
    std::filesystem::path target = root;
    for (const auto& piece : Split_Pieces(folder))
        if (auto clean = Clean_Piece(piece); !clean.empty())
            target /= Utf8_Path(clean);
    const auto pieces = Split_Pieces(name);
    const std::string file = Clean_Piece(pieces.back());
    if (file.empty())
        return {};
    return target / Utf8_Path(file);
}

// Passing the result of one block as the start of the next gives the same hash as one call over
// all the bytes, so chunk borders do not matter. The product wraps at 64 bits.
uint64_t Usb_Drive::Hash_Bytes(uint64_t hash, const uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace talvo::sim
