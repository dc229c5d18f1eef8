#pragma once
// Which TALVO program on this computer follows a controller. The controller answers only the
// receive port announced last, so two programs on one controller take each other's replies and
// both see it drop out. The program that follows an address holds a local server named after the
// address; another program that starts to follow it finds the server, hears who holds it, and
// the holder hears who came. Every user's programs see the name, the service's too (which has no
// shared temporary folder): on Linux it lives in the abstract socket namespace, on Windows it is a
// named pipe. Elsewhere it is Qt's socket file in the temporary folder, seen by that folder's users.
//
// Each side sends one line: the newcomer "follow <who>" or "ask", the holder "<who>". The holder
// reads at most one short line from a bounded number of clients at a time and closes each.
// GUI thread (the thread of its event loop) only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QTimer>

class QLocalServer;
class QLocalSocket;

namespace talvo {

// The local server's name for an address.
QString Claim_Server_Name(const std::string& address);

// "<program> (pid N, user U)": how this process names itself to another.
QString Claim_Who(const QString& program);

// What a program that starts to follow says when another one already does.
QString Claim_Held_Text(const QString& address, const QString& holder);
// What the holder says when another program starts to follow its controller as well.
QString Claim_Newcomer_Text(const QString& address, const QString& newcomer);

class Controller_Claim {
  public:
    // Longest line either side sends or reads, newline included.
    static constexpr int Line_Cap = 256;
    // Clients the holder answers at once; more are closed unanswered.
    static constexpr int Client_Cap = 8;
    // How long a newcomer waits for the holder's line, and the holder for the newcomer's.
    static constexpr int Answer_Ms = 1000;
    // How often a program that follows without the claim tries to take it (its holder may end).
    static constexpr int Retry_Ms = 5000;

    Controller_Claim();
    ~Controller_Claim();
    Controller_Claim(const Controller_Claim&) = delete;
    Controller_Claim& operator=(const Controller_Claim&) = delete;

    // Who this program is ("talvo watch"); empty (the default): no claim is taken or looked at.
    QString Program;
    // At Take: another program follows the address; its who.
    std::function<void(const QString& holder)> On_Held_Elsewhere;
    // While holding: another program starts to follow as well; its who, once per newcomer.
    std::function<void(const QString& newcomer)> On_Newcomer;

    // Who follows the address on this computer, without telling the holder; nothing when no other
    // TALVO program does.
    std::optional<QString> Holder(const std::string& address) const;
    // Starts following: tells a holder that this program follows as well, else takes the claim.
    void Take(const std::string& address);
    // Stops following; the claim is free for the next program.
    void Release();
    // This program holds the claim for the address it follows.
    bool Holding() const;

  private:
    std::optional<QString> Ask(const QString& name, const QByteArray& line) const;
    void Listen();
    void Answer(QLocalSocket* client);

    QString Name;
    QString Address;
    std::unique_ptr<QLocalServer> Server;
    QTimer Retry;
};

} // namespace talvo
