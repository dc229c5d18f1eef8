/*
 * Decides whether a request may be answered, and reads the settings this rests on. Parse_Listen
 * and Read_Token_File turn the user's input into an address, a port and a token before the server
 * starts. For each request Host_Allowed looks at the Host header and Check at the token;
 * Same_Origin is a further test for WebSocket handshakes. The checks keep no state and change
 * nothing, so their order is up to the caller.
 */
#include "web/Web_Access.h"

#include <QFile>
#include <QUrlQuery>

namespace talvo::web {

namespace {

constexpr char Cookie_Name[] = "talvo_token";

// Splits "host[:port]" (IPv6 in brackets); false when malformed.
bool Split_Host(const QByteArray& text, QString& host, int& port) {
    // Stays -1 when the text names no port, also for "host:" with nothing after the colon; callers
    // take that as the default port.
    port = -1;
    QByteArray h = text.trimmed();
    QByteArray p;
    if (h.startsWith('[')) {
        const qsizetype close = h.indexOf(']');
        if (close < 0)
            return false;
        p = h.mid(close + 1);
        h = h.mid(1, close - 1);
        if (!p.isEmpty() && !p.startsWith(':'))
            return false;
        p = p.mid(1);
    } else if (const qsizetype colon = h.lastIndexOf(':'); colon >= 0) {
        // Split at the last colon, so an IPv6 address without brackets leaves a colon in the host
        // part and is refused: in "::1" the host would be ":".
        p = h.mid(colon + 1);
        h = h.left(colon);
        if (h.contains(':'))
            return false;
    }
    if (h.isEmpty())
        return false;
    if (!p.isEmpty()) {
        bool ok = false;
        port = p.toInt(&ok);
        if (!ok || port < 0 || port > 65535)
            return false;
    }
    host = QString::fromLatin1(h).toLower();
    return true;
}

} // namespace

// address and port are written once everything has been checked; on false both keep their old
// values.
bool Parse_Listen(const QString& text, QHostAddress& address, quint16& port) {
    QString host;
    QString number = text;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QStringLiteral("]:"));
        if (close < 0)
            return false;
        host = text.mid(1, close - 1);
        number = text.mid(close + 2);
    } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = text.left(colon);
        number = text.mid(colon + 1);
        if (host.contains(QLatin1Char(':')))
            return false;
    }
    bool ok = false;
    const int value = number.toInt(&ok);
    if (!ok || value < 0 || value > 65535)
        return false;
    // A bare "8080" sets no host, which leaves it null and means loopback.
    if (host.isNull()) {
        address = QHostAddress(QHostAddress::LocalHost);
    } else {
        QHostAddress parsed;
        if (!parsed.setAddress(host))
            return false;
        address = parsed;
    }
    port = static_cast<quint16>(value);
    return true;
}

// An empty result is the sign of failure and must not be passed on as a token: Check takes an
// empty token to mean that none is asked for.
QByteArray Read_Token_File(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    const QByteArray token = file.readLine(4096).trimmed();
    // Printable ASCII without spaces, so that it fits a header, a cookie and an address as it is.
    for (const char c : token)
        if (c <= ' ' || c > '~' || c == ';' || c == ',' || c == '"' || c == '\\') {
            error = QStringLiteral("the token holds a character other than printable ASCII");
            return {};
        }
    if (token.size() < 16)
        error = QStringLiteral("the token is shorter than 16 characters");
    return token.size() < 16 ? QByteArray() : token;
}

// A header that is absent and one that is empty both come back empty; the callers treat them
// alike.
QByteArray Header(const Header_List& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The port is tested first, when one is given, and holds for allowed names too. Then come the
// names, and last the address literals and "localhost".
bool Web_Access::Host_Allowed(const QByteArray& text) const {
    QString host;
    int port = -1;
    if (!Split_Host(text, host, port) || (port >= 0 && port != Port))
        return false;
    for (const QString& name : Options.Allowed_Hosts)
        if (host == name.toLower())
            return true;
    const QHostAddress literal(host);
    if (literal.isNull())
        return host == QLatin1String("localhost") && Options.Address.isLoopback();
    // An address literal cannot be rebound by a name server.
    const bool any = Options.Address == QHostAddress::Any || Options.Address == QHostAddress::AnyIPv4 ||
                     Options.Address == QHostAddress::AnyIPv6;
    // The tolerant comparison lets an IPv4 address equal its IPv4-mapped IPv6 form.
    return any || literal.isEqual(Options.Address, QHostAddress::TolerantConversion);
}

bool Web_Access::Matches(const QByteArray& offered) const {
    // Compared in full whatever the first difference, so the time taken tells nothing.
    const QByteArray& token = Options.Token;
    // A difference in length counts at once, so a longer value that begins with the token fails
    // although the loop below finds no difference.
    unsigned char diff = offered.size() == token.size() ? 0 : 1;
    for (qsizetype i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(token[i] ^ (i < offered.size() ? offered[i] : 0));
    return diff == 0;
}

// The query comes last: a client that already sends the cookie gets Allowed even with the token in
// its address, and no redirect.
Access Web_Access::Check(const Header_List& headers, const QUrl& url) const {
    if (Options.Token.isEmpty())
        return Access::Allowed;
    const QByteArray authorization = Header(headers, "authorization");
    if (authorization.startsWith("Bearer ") && Matches(authorization.mid(7).trimmed()))
        return Access::Allowed;
    // Goes over the list itself, as Header would give just the first Cookie line and the token may
    // be in a later one.
    for (const auto& [key, value] : headers) {
        if (key.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& pair : value.split(';')) {
            const QByteArray item = pair.trimmed();
            // sizeof counts the terminating zero, which makes up for the '=': the name has 11
            // characters, so the value begins at 12.
            if (item.startsWith(QByteArray(Cookie_Name) + '=') &&
                Matches(item.mid(static_cast<qsizetype>(sizeof(Cookie_Name)))))
                return Access::Allowed;
        }
    }
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("token")) &&
        Matches(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8()))
        return Access::Allowed_Set_Cookie;
    return Access::Denied;
}

// The token goes in unquoted and unescaped; this holds because Read_Token_File refuses characters
// such as ';' that would end the value.
QByteArray Web_Access::Cookie() const {
    return QByteArray(Cookie_Name) + '=' + Options.Token + "; HttpOnly; SameSite=Strict; Path=/";
}

// No Origin header passes, since clients other than browsers commonly send none. With one, a
// missing or malformed Host header fails.
bool Web_Access::Same_Origin(const Header_List& headers) {
    const QByteArray origin = Header(headers, "origin");
    if (origin.isEmpty())
        return true;
    const QUrl url(QString::fromLatin1(origin));
    QString host;
    int port = -1;
    if (!Split_Host(Header(headers, "host"), host, port))
        return false;
    const int origin_port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return url.host().toLower() == host && origin_port == (port < 0 ? 80 : port);
}

} // namespace talvo::web
