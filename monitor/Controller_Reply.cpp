/*
 * Turns a raw datagram into a typed reply: byte 2 selects the case, and a reader fills Body once
 * the length covers its fixed fields. A datagram that is too short or of another type still yields
 * a reply, with Body left as constructed, so a known Type alone does not prove that fields were
 * read.
 */
#include "monitor/Controller_Reply.h"

#include <algorithm>

#include "link/Byte_Order.h"
#include "link/Command_Codes.h"

namespace talvo {

namespace {

// A text slot runs from its first byte to its width or the datagram's end, whichever comes first.
std::string Text_Slot(std::span<const uint8_t> datagram, std::size_t offset, std::size_t width) {
    // Returning here keeps the unsigned subtraction below from wrapping.
    if (datagram.size() <= offset)
        return {};
    // A 20-byte identity reply, asked for 30 bytes at offset 11, gives 9.
    const std::size_t length = std::min(width, datagram.size() - offset);
    return std::string(reinterpret_cast<const char*>(datagram.data() + offset), length);
}

} // namespace

std::optional<Identity_Reply> Read_Identity_Fields(std::span<const uint8_t> d) {
    if (d.size() < Identity_Reply_Fixed_Length)
        return std::nullopt;
    return Identity_Reply{Read_Int32_LE(&d[3]), Read_Float_LE(&d[7]), Text_Slot(d, 11, 30)};
}

std::optional<Status_Reply> Read_Status_Fields(std::span<const uint8_t> d) {
    // The last fixed field ends at byte 14; with exactly 15 bytes the text is empty, not a
    // failure.
    if (d.size() < Status_Reply_Fixed_Length)
        return std::nullopt;
    return Status_Reply{
        d[3], d[4], d[5], Read_Int32_LE(&d[6]), d[10] == 0, Read_Int32_LE(&d[11]), Text_Slot(d, 15, 32)};
}

Controller_Reply Read_Controller_Reply(std::span<const uint8_t> d,
                                       Controller_Reply::Clock::time_point received) {
    Controller_Reply reply;
    reply.Received = received;
    if (d.size() < 3)
        return reply;
    reply.Type = d[2];
    switch (reply.Type) {
    case Reply_Identity:
        if (auto identity = Read_Identity_Fields(d))
            reply.Body = std::move(*identity);
        break;
    case Reply_Status:
        if (auto status = Read_Status_Fields(d))
            reply.Body = std::move(*status);
        break;
    case Reply_Date_Time_Ack:
    case Reply_Reset_Ack:
        // Both acknowledgements share this body, so it carries the type to tell them apart.
        reply.Body = Acknowledgement{reply.Type};
        break;
    case Reply_Tool:
        // Without byte 3 there is no index to store under.
        if (d.size() > 3)
            reply.Body = Tool_Name_Reply{d[3], Text_Slot(d, 4, 32)};
        break;
    default:
        break;
    }
    return reply;
}

} // namespace talvo
