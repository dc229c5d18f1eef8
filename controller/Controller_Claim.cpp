#include "controller/Controller_Claim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

namespace talvo {

namespace {

constexpr int Connect_Ms = 500;
// A who longer than this is cut: it is said in one line of a message.
constexpr int Who_Cap = 120;

// The linux-only part: a name in the abstract namespace needs no file, so it works for a service
// without a shared temporary folder and leaves nothing behind when a program dies.
template <typename Socket> void Use_Claim_Namespace([[maybe_unused]] Socket& socket) {
#if defined(Q_OS_LINUX)
    socket.setSocketOptions(Socket::AbstractNamespaceOption);
#endif
}

// Another program's words reach a terminal or a window: printable characters only, one line.
QString Readable(const QByteArray& line) {
    QString text = QString::fromUtf8(line.left(Controller_Claim::Line_Cap)).trimmed();
    text.truncate(Who_Cap);
    for (QChar& c : text)
        if (!c.isPrint() || c.category() == QChar::Other_Format)
            c = QLatin1Char('?');
    return text;
}

} // namespace

QString Claim_Server_Name(const std::string& address) {
    return QStringLiteral("talvo-link.follows.") + QString::fromStdString(address);
}

QString Claim_Who(const QString& program) {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = QStringLiteral("unknown");
    return QStringLiteral("%1 (pid %2, user %3)")
        .arg(program)
        .arg(QCoreApplication::applicationPid())
        .arg(user);
}

QString Claim_Held_Text(const QString& address, const QString& holder) {
    return QStringLiteral("%1 is already followed by %2 on this computer; the controller answers one "
                          "program only, so both would lose replies")
        .arg(address, holder);
}

QString Claim_Newcomer_Text(const QString& address, const QString& newcomer) {
    return QStringLiteral("%1 started to follow %2 as well").arg(newcomer, address);
}

Controller_Claim::Controller_Claim() {
    Retry.setInterval(Retry_Ms);
    QObject::connect(&Retry, &QTimer::timeout, [this] {
        if (!Ask(Name, "ask\n"))
            Listen();
    });
}

Controller_Claim::~Controller_Claim() = default;

std::optional<QString> Controller_Claim::Holder(const std::string& address) const {
    if (Program.isEmpty())
        return std::nullopt;
    return Ask(Claim_Server_Name(address), "ask\n");
}

void Controller_Claim::Take(const std::string& address) {
    Release();
    if (Program.isEmpty())
        return;
    Address = QString::fromStdString(address);
    Name = Claim_Server_Name(address);
    if (const auto holder = Ask(Name, "follow " + Claim_Who(Program).toUtf8() + '\n')) {
        Retry.start();
        if (On_Held_Elsewhere)
            On_Held_Elsewhere(*holder);
        return;
    }
    Listen();
}

void Controller_Claim::Release() {
    Retry.stop();
    Server.reset();
}

bool Controller_Claim::Holding() const {
    return Server && Server->isListening();
}

std::optional<QString> Controller_Claim::Ask(const QString& name, const QByteArray& line) const {
    QLocalSocket socket;
    Use_Claim_Namespace(socket);
    socket.connectToServer(name);
    if (!socket.waitForConnected(Connect_Ms))
        return std::nullopt;
    socket.write(line.left(Line_Cap));
    socket.waitForBytesWritten(Connect_Ms);
    // Each pass reads at least a byte or ends; the holder's line is read up to the cap.
    QByteArray answer;
    const QDeadlineTimer deadline(Answer_Ms);
    while (!answer.contains('\n') && answer.size() < Line_Cap) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        answer += socket.read(Line_Cap - answer.size());
    }
    socket.abort();
    const QString who = Readable(answer.left(answer.indexOf('\n')));
    // Something holds the name, even if it did not say who.
    return who.isEmpty() ? QStringLiteral("another TALVO program") : who;
}

void Controller_Claim::Listen() {
    auto server = std::make_unique<QLocalServer>();
    Use_Claim_Namespace(*server);
#if !defined(Q_OS_LINUX)
    // Named pipes and abstract names vanish with their program; a socket file may be left by one
    // that died, and nothing answered on it just now.
    server->setSocketOptions(QLocalServer::WorldAccessOption);
    QLocalServer::removeServer(Name);
#endif
    server->setMaxPendingConnections(Client_Cap);
    if (!server->listen(Name)) {
        // Taken meanwhile, or not possible here: tried again later.
        Retry.start();
        return;
    }
    Retry.stop();
    QObject::connect(server.get(), &QLocalServer::newConnection, [this] {
        while (Server && Server->hasPendingConnections())
            Answer(Server->nextPendingConnection());
    });
    Server = std::move(server);
}

void Controller_Claim::Answer(QLocalSocket* client) {
    client->setParent(Server.get());
    if (Server->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size() > Client_Cap) {
        client->abort();
        client->deleteLater();
        return;
    }
    client->setReadBufferSize(Line_Cap);
    client->write(Claim_Who(Program).toUtf8().left(Line_Cap - 1) + '\n');
    QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    QTimer::singleShot(Answer_Ms, client, [client] {
        client->abort();
        client->deleteLater();
    });
    struct Reading {
        QByteArray Line;
        bool Done = false; // one line per client: nothing more is taken from it
    };
    const auto reading = std::make_shared<Reading>();
    QObject::connect(client, &QLocalSocket::readyRead, client, [this, client, reading] {
        if (reading->Done)
            return;
        reading->Line += client->read(Line_Cap - reading->Line.size());
        const qsizetype end = reading->Line.indexOf('\n');
        if (end < 0) {
            if (reading->Line.size() >= Line_Cap)
                client->abort();
            return;
        }
        reading->Done = true;
        const QByteArray words = reading->Line.left(end);
        client->disconnectFromServer();
        static constexpr char follow[] = "follow ";
        if (!words.startsWith(follow))
            return;
        // Told from the loop, not from inside this client's signal: the reader may release.
        QMetaObject::invokeMethod(
            Server.get(),
            [this, who = Readable(words.mid(sizeof(follow) - 1))] {
                if (On_Newcomer)
                    On_Newcomer(who);
            },
            Qt::QueuedConnection);
    });
}

} // namespace talvo
