// Fuzz target: any bytes as a datagram from the controller, in any state, through every reader
// of replies (decoders, the tool reply step, the transfer's reply readers) and as a settings
// record. With AddressSanitizer a read past the end is caught at once.
//   The first input byte picks the state; the rest is the datagram.

#include <algorithm>
#include <cstdint>
#include <span>

#include "monitor/Reply_Decoder.h"
#include "monitor/Tick_Timers.h"
#include "monitor/Window_Picture.h"
#include "settings/Settings.h"
#include "tools/Tool_Fetch.h"
#include "transfer/Transfer_Protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    using namespace talvo;
    static Link link; // no send endpoint: requests built by the tool step go nowhere
    TALVO_Status_Structure status;
    Window_Picture picture;
    Still_Timers timers;
    Tools_Data_Table tools;
    Reply_Decoder decoder(status);
    Tool_Fetch fetch(link, status, tools, picture, timers);
    fetch.Attach(decoder);

    status.Comm_State = data[0] % 11;
    status.Tool_Count = data[0] & 0x80 ? 100 : 32;
    status.Tool_Fetch_Index = data[0] % 101;
    // A copy of exactly the datagram's length, so that any read past it is outside the block.
    const std::vector<uint8_t> datagram(data + 1, data + size);
    const std::span<const uint8_t> d(datagram);
    if (d.size() >= 3) {
        (void)decoder.Answers_Waiting_Sender(d);
        decoder.Decode_Reply(d);
        decoder.Reply_Accepted(d);
    }
    (void)Header_Reply_Status(d);
    (void)Read_Chunk_Reply(d);

    Settings_Structure settings;
    std::copy_n(d.begin(), std::min<std::size_t>(d.size(), Settings_Structure::Size),
                settings.Bytes().begin());
    (void)settings.Machine_Name();
    (void)settings.Folder_Name();
    return 0;
}
