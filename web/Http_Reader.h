#pragma once
// One HTTP/1.1 request head read from raw bytes, checked against its caps while the bytes arrive:
// each byte is looked at once, nothing is kept beyond the caps, and a request with a body is
// refused from its headers (the server is read-only), so a client cannot make the server buffer
// or re-read anything large. The bytes after the head (a pipelined request) stay for the next one.

#include <QByteArray>
#include <QUrl>

#include "web/Web_Access.h"

namespace talvo::web {

struct Http_Head {
    QByteArray Method;
    QByteArray Target; // as sent: "/path?query"
    QUrl Url;          // the target as a relative URL
    Header_List Headers;
};

class Http_Reader {
  public:
    // The request line, and the header lines after it, at most.
    static constexpr qsizetype Line_Limit = 8 * 1024;
    static constexpr qsizetype Header_Limit = 32 * 1024;

    enum class Result {
        More,           // the head is not complete yet
        Done,           // Head() is the request
        Malformed,      // not HTTP: closed without an answer
        Line_Too_Long,  // 414
        Header_Too_Big, // 431
        Has_Body,       // 413
    };

    // The most bytes Add may be given now without passing a cap.
    qsizetype Room() const { return Line_Limit + Header_Limit + 4 - Buffer.size(); }
    // Takes bytes of the request; once Done or refused, the same until Next.
    Result Add(const QByteArray& bytes);
    const Http_Head& Head() const { return Request; }
    // Starts the next request with the bytes after this one's head; what Add would say of them.
    Result Next();
    bool Empty() const { return Buffer.isEmpty(); }

  private:
    Result Scan();
    Result Parse();

    QByteArray Buffer;
    qsizetype Scanned = 0;   // bytes looked at for line ends
    qsizetype Line_End = -1; // end of the request line, once found
    qsizetype Head_End = -1; // end of the blank line, once found
    Result State = Result::More;
    Http_Head Request;
};

// The reason phrase Qt's HTTP server gives for the codes this server answers.
QByteArray Reason_Phrase(int code);

} // namespace talvo::web
