#include "transfer/Send_NC_File_Thread.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <QFile>

#include "transfer/NC_File_Choice.h"
#include "transfer/Transfer_Protocol.h"

namespace talvo {

namespace {

constexpr int32_t Stopped = -1;

} // namespace

Send_NC_File_Thread_Class::Send_NC_File_Thread_Class(Link& link, TALVO_Status_Structure& status,
                                                     Transfer_Shared& shared, Transfer_Job job,
                                                     Transfer_Timing timing)
    : Controller_Link(link), Status(status), Shared(shared), Job(std::move(job)), Timing(timing) {}

Send_NC_File_Thread_Class::~Send_NC_File_Thread_Class() {
    Stop();
}

void Send_NC_File_Thread_Class::Start() {
    if (Worker.joinable())
        return;
    Worker = std::thread([this] { Execute(); });
}

void Send_NC_File_Thread_Class::Stop() {
    Stop_Requested.store(true, std::memory_order_release);
    Controller_Link.Wake_Reply_Waiters();
    if (Worker.joinable())
        Worker.join();
}

void Send_NC_File_Thread_Class::Execute() {
    Status.Comm_State.store(Sending_File, std::memory_order_release);
    Status.Transfer_Error.store(0, std::memory_order_release);
    const int32_t code = Run_Transfer();
    // Told before the state moves, so the tick that sees the transfer over also redraws.
    Shared.Transfers_Ended.fetch_add(1, std::memory_order_release);
    // The code is stored before the state moves, so the tick that sees the state also sees the code.
    if (code > 0)
        Status.Transfer_Error.store(code, std::memory_order_release);
    if (Status.Comm_State.load(std::memory_order_acquire) != File_Sent)
        Status.Comm_State.store(Polling, std::memory_order_release);
    Done.store(true, std::memory_order_release);
}

int32_t Send_NC_File_Thread_Class::Run_Transfer() {
    QFile file(Job.File_Path);
    if (!file.open(QIODevice::ReadOnly))
        return Transfer_Failed;
    const qint64 size_on_disk = file.size();
    // The header carries the size as a signed 32-bit count; a bigger file is never announced wrongly.
    if (size_on_disk < 0 || size_on_disk > Largest_Sendable_File)
        return Transfer_Failed;
    const auto size = static_cast<int32_t>(size_on_disk);
    Shared.File_Size_Text.Post(File_Size_Text(size));

    Controller_Link.Reply_Received.store(false, std::memory_order_release);
    const auto header = Transfer_Header_Request(size, Job.Folder_Name, Job.File_Name);
    if (!header || !Controller_Link.Send(*header))
        return Transfer_Failed;
    if (!Controller_Link.Wait_For_Reply(&Stop_Requested))
        return Stopping() ? Stopped : No_Response;
    // Its type is not examined: byte 3 of whatever came is the drive's answer.
    const auto status = Header_Reply_Status(*Controller_Link.Received_Datagram());
    if (!status)
        return Transfer_Failed;
    if (*status == No_USB_Drive_Status)
        return No_USB_Drive;
    if (*status != 0)
        return Transfer_Failed;

    // Only the current chunk is held; the file is read in order.
    std::array<uint8_t, Chunk_Payload_Max> chunk{};
    int32_t bytes_read = 0;
    int32_t bytes_sent = 0;
    int32_t index = 0;
    Chunk_Send_Rule rule(Timing);
    // Never longer than the first poll, so the resend and give-up schedule stays as it is.
    const std::chrono::microseconds spin_limit(std::clamp(Timing.Spin_Us, 0, Timing.Poll_Ms * 1000));
    // A controller that answered the last chunk within the spin limit is watched for awake; a
    // slower one is waited for asleep, so that it does not cost a processor for nothing.
    bool spin = spin_limit.count() > 0;
    while (bytes_sent < size) {
        const int32_t k = std::min(size - bytes_read, Chunk_Payload_Max);
        bytes_sent += k;
        if (file.read(reinterpret_cast<char*>(chunk.data()), k) != k)
            return Transfer_Failed;
        bytes_read += k;
        const int32_t number = index++;
        const std::span<const uint8_t> payload(chunk.data(), static_cast<std::size_t>(k));
        // Built once and sent again as it is: a resend carries the same bytes.
        const auto request = File_Chunk_Request(number, payload);
        if (!request)
            return Transfer_Failed;
        const auto put_out = [&] { Controller_Link.Send(*request); };
        Controller_Link.Reply_Received.store(false, std::memory_order_release);
        Chunk_Action action = rule.Begin(number);
        // Polls keep a schedule of one per Poll_Ms from here, so that a late wake-up on a busy
        // machine does not stretch the 200 ms resend or the give-up limit: the next polls catch up.
        const auto chunk_start = std::chrono::steady_clock::now();
        auto poll_end = chunk_start;
        bool spun = !spin;
        while (action != Chunk_Action::Acknowledged) {
            switch (action) {
            case Chunk_Action::Give_Up:
                return No_Response;
            case Chunk_Action::Cancelled:
                return Cancelled_On_Controller;
            case Chunk_Action::Write_Failed:
                return USB_Write_Failed;
            case Chunk_Action::Put_Out:
                put_out();
                break;
            case Chunk_Action::Wait:
            case Chunk_Action::Acknowledged:
                break;
            }
            if (Stopping())
                return Stopped;
            // Taken and cleared in one step, so a reply that lands while this one is looked at
            // raises the flag again and is not lost.
            if (Controller_Link.Reply_Received.exchange(false, std::memory_order_acq_rel)) {
                action = rule.Reply(*Controller_Link.Received_Datagram());
                continue;
            }
            action = rule.Poll();
            if (action == Chunk_Action::Put_Out) {
                put_out();
                action = Chunk_Action::Wait;
            }
            if (action == Chunk_Action::Wait && !spun) {
                spun = true;
                if (Controller_Link.Spin_For_Reply(spin_limit, &Stop_Requested))
                    continue;
            }
            if (action == Chunk_Action::Wait) {
                // Woken the moment a reply is accepted.
                poll_end += std::chrono::milliseconds(Timing.Poll_Ms);
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(poll_end - std::chrono::steady_clock::now());
                Controller_Link.Wait_For_Reply_For(std::max(left, std::chrono::milliseconds(0)),
                                                   &Stop_Requested);
            }
        }
        spin = spin_limit.count() > 0 && std::chrono::steady_clock::now() - chunk_start <= spin_limit;
        Shared.Transfer_Percent.store(Transfer_Percent_Of(bytes_sent, size), std::memory_order_release);
    }
    Shared.Seconds_Since_Sent.store(0, std::memory_order_release);
    Status.Comm_State.store(File_Sent, std::memory_order_release);
    return Transfer_Succeeded;
}

} // namespace talvo
