/*
 * Packs the outgoing transfer requests byte by byte, takes status and count out of the replies,
 * and words the transfer captions. The send worker uses the header request and its status reader
 * first, then the chunk request and its reply reader for each piece of the file. Nothing is kept
 * between calls, and input that does not fit gives an empty optional rather than a partial
 * request.
 */
#include "transfer/Transfer_Protocol.h"

#include "link/Byte_Order.h"
#include "link/Command_Codes.h"
#include "monitor/Display_Text.h"

namespace talvo {

std::optional<Request> Transfer_Header_Request(int32_t file_size, std::string_view folder,
                                               std::string_view file_name) {
    if (folder.empty())
        folder = "\\";
    const std::size_t n = folder.size();
    const std::size_t m = file_name.size();
    const std::size_t length = Header_Fixed_Length + n + m;
    if (n > 30 || length > Request::Buffer_Size)
        return std::nullopt;
    // With folder "\" and name "A.NC", n = 1 and m = 4: 23 bytes, the folder at 16, its zero at
    // 17, the name at 18..21 and the last zero at 22.
    Request header(length);
    header.Put(2, Cmd_Transfer_Header)
        .Put_Int32_LE(7, file_size)
        .Put(15, static_cast<uint8_t>(n))
        .Put_Text(16, folder)
        .Put(16 + n, 0)
        .Put_Text(17 + n, file_name)
        .Put(17 + n + m, 0);
    return header;
}

std::optional<Request> File_Chunk_Request(int32_t chunk_number, std::span<const uint8_t> payload) {
    if (payload.empty() || payload.size() > Chunk_Payload_Max)
        return std::nullopt;
    Request chunk(Chunk_Header_Length + payload.size());
    chunk.Put(2, Cmd_File_Chunk).Put_Int32_LE(7, chunk_number).Put(Chunk_Header_Length, payload);
    return chunk;
}

std::optional<uint8_t> Header_Reply_Status(std::span<const uint8_t> reply) {
    if (reply.size() < 4)
        return std::nullopt;
    return reply[3];
}

std::optional<Chunk_Reply> Read_Chunk_Reply(std::span<const uint8_t> reply) {
    // Size is tested first, so reply[2] is not read past the end; the count fills bytes 4..7,
    // hence 8.
    if (reply.size() < 8 || reply[2] != Reply_Chunk_Ack)
        return std::nullopt;
    return Chunk_Reply{reply[3], Read_Int32_LE(reply.data() + 4)};
}

int32_t Transfer_Percent_Of(int64_t bytes_sent, int64_t file_size) {
    return Percent_Half_Even(bytes_sent, file_size);
}

QString File_Size_Text(int64_t file_size) {
    // Integer division drops the rest: 2047 bytes show as 1 KB, 1023 as 0 KB.
    return QStringLiteral("File size: %1 KB").arg(file_size / 1024);
}

namespace {
QString Unit(int32_t count, const char* singular) {
    const QString word = QString::fromLatin1(singular);
    return count == 1 ? word : word + u's';
}
} // namespace

// Seconds are left out once h is above 0: 3725 gives h = 1, r = 125, m = 2, s = 5 and reads "1
// hour, 2 minutes ago".
QString File_Sent_Text(int32_t seconds) {
    const int32_t h = seconds / 3600;
    const int32_t r = seconds - 3600 * h;
    const int32_t m = r / 60;
    const int32_t s = r - 60 * m;
    if (h == 0) {
        if (m == 0)
            return QStringLiteral("File sent %1 seconds ago").arg(s);
        return QStringLiteral("File sent %1 %2, %3 seconds ago").arg(m).arg(Unit(m, "minute")).arg(s);
    }
    return QStringLiteral("File sent %1 %2, %3 %4 ago")
        .arg(h)
        .arg(Unit(h, "hour"))
        .arg(m)
        .arg(Unit(m, "minute"));
}

} // namespace talvo
