#pragma once
// Who may read the dashboard: the Host header against DNS rebinding, and the optional token
// (an "Authorization: Bearer" header, the cookie, or once in the page's address).

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace talvo::web {

struct Web_Options {
    QHostAddress Address = QHostAddress(QHostAddress::LocalHost);
    quint16 Port = 0; // 0: any free port (tests)
    QByteArray Token; // empty: no token asked for
    QStringList Allowed_Hosts;
    // Open connections at most, live pages among them, in all and from one peer address; more are
    // closed at once.
    int Connection_Limit = 256;
    int Peer_Limit = 64;
    int Live_Limit = 64;
    // A connection that completes no allowed request within this time is closed (live pages
    // excepted): a refused request does not count.
    int Request_Timeout_Ms = 10000;
};

// "[HOST:]PORT" with HOST an IPv4 or IPv6 address (IPv6 in brackets); 127.0.0.1 when left out.
// Port 0 takes any free port.
bool Parse_Listen(const QString& text, QHostAddress& address, quint16& port);
// The token file's first line, without surrounding white space; empty with error set on failure.
QByteArray Read_Token_File(const QString& path, QString& error);

using Header_List = QList<QPair<QByteArray, QByteArray>>;
// The value of a header, case-insensitive; the first one.
QByteArray Header(const Header_List& headers, const QByteArray& name);

enum class Access { Allowed, Allowed_Set_Cookie, Denied };

class Web_Access {
  public:
    Web_Access(const Web_Options& options, quint16 port) : Options(options), Port(port) {}
    // The Host header names the listening address (or, when listening on every address, any
    // address literal), "localhost" when listening on loopback, or an allowed name.
    bool Host_Allowed(const QByteArray& host) const;
    // The token in the Authorization header, the cookie or the address's query (then
    // Allowed_Set_Cookie, so that the page trades it for the cookie).
    Access Check(const Header_List& headers, const QUrl& url) const;
    // The Set-Cookie value that carries the token.
    QByteArray Cookie() const;
    // An Origin header, when there is one, names the same host as the Host header.
    static bool Same_Origin(const Header_List& headers);

  private:
    bool Matches(const QByteArray& offered) const;
    const Web_Options& Options;
    quint16 Port;
};

} // namespace talvo::web
