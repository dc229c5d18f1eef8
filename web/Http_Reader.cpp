/*
 * Collects the bytes of a connection until a request head is complete, then splits it into method,
 * target and headers. Add appends and Scan looks for the blank line, checking the size limits on
 * the way; Parse runs once the end of the head is known. Any result but More stays: further calls
 * of Add return it and store nothing until Next starts on the following request.
 */
#include "web/Http_Reader.h"

namespace talvo::web {

Http_Reader::Result Http_Reader::Add(const QByteArray& bytes) {
    if (State != Result::More)
        return State;
    Buffer += bytes;
    State = Scan();
    return State;
}

Http_Reader::Result Http_Reader::Scan() {
    // Only the bytes not looked at yet: a line that grows costs nothing more than its length.
    while (Scanned < Buffer.size()) {
        const qsizetype newline = Buffer.indexOf('\n', Scanned);
        if (newline < 0) {
            Scanned = Buffer.size();
            break;
        }
        Scanned = newline + 1;
        // Line_End is -1 until the first newline, which ends the request line.
        if (Line_End < 0) {
            if (newline + 1 > Line_Limit)
                return Result::Line_Too_Long;
            Line_End = newline + 1;
            continue;
        }
        // A blank line ("\r\n" or "\n") ends the head.
        const qsizetype start = Buffer.lastIndexOf('\n', newline - 1) + 1;
        // In "GET / HTTP/1.1\r\n\r\n" the second newline is at 17 and its line starts at 16:
        // length 1 and a '\r', so Head_End is 18.
        const qsizetype length = newline - start;
        if (length == 0 || (length == 1 && Buffer[start] == '\r')) {
            Head_End = newline + 1;
            if (Head_End - Line_End > Header_Limit)
                return Result::Header_Too_Big;
            return Parse();
        }
    }
    // The limits hold for an unfinished line too, or one without a newline could grow the buffer
    // without end.
    if (Line_End < 0)
        return Buffer.size() > Line_Limit ? Result::Line_Too_Long : Result::More;
    return Buffer.size() - Line_End > Header_Limit ? Result::Header_Too_Big : Result::More;
}

Http_Reader::Result Http_Reader::Parse() {
    // Two spaces in a row make an empty word and so a wrong count.
    const QList<QByteArray> words = Buffer.left(Line_End).trimmed().split(' ');
    if (words.size() != 3 || words[0].isEmpty() || !words[1].startsWith('/') ||
        (words[2] != "HTTP/1.1" && words[2] != "HTTP/1.0"))
        return Result::Malformed;
    Request = {};
    Request.Method = words[0];
    Request.Target = words[1];
    Request.Url = QUrl::fromEncoded(words[1]);
    if (!Request.Url.isValid())
        return Result::Malformed;
    qsizetype at = Line_End;
    while (at < Head_End) {
        const qsizetype end = Buffer.indexOf('\n', at);
        const QByteArray line = Buffer.mid(at, end - at).trimmed();
        at = end + 1;
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon and one with an empty name.
        if (colon <= 0)
            return Result::Malformed;
        Request.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Read-only: any body at all is refused, before a byte of it is read.
    const QByteArray length = Header(Request.Headers, "content-length");
    if (!Header(Request.Headers, "transfer-encoding").isEmpty() || (!length.isEmpty() && length != "0"))
        return Result::Has_Body;
    return Result::Done;
}

// Keeps what came after the head and scans it at once, so a second request already received can
// give Done without another Add.
Http_Reader::Result Http_Reader::Next() {
    Buffer = Head_End >= 0 ? Buffer.mid(Head_End) : QByteArray();
    Scanned = 0;
    Line_End = -1;
    Head_End = -1;
    State = Result::More;
    Request = {};
    if (!Buffer.isEmpty())
        State = Scan();
    return State;
}

QByteArray Reason_Phrase(int code) {
    switch (code) {
    case 200:
        return "OK";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 421:
        return "Misdirected Request";
    case 426:
        return "Upgrade Required";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

} // namespace talvo::web
