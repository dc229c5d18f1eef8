#include "support/Push_Receiver.h"

#include <atomic>
#include <condition_variable>
#include <thread>

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace talvo::test {

namespace {

// True only if the program ran, ended by itself within 30 seconds and returned 0. If openssl can't
// be started, the wait fails and the result is false. Relative file names are looked up in the
// folder.
bool Openssl(const QStringList& args, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// Makes a test CA, then a server key with its request, then the certificate signed by that CA.
// Each step needs the files of the one before, so the first failure ends the chain. The name
// begins every file, so several sets can share the folder.
bool Test_Certificates::Make(const QString& name) {
    const QString f = Dir.path();
    Ca_File = Dir.filePath(name + "-ca.pem");
    Cert_File = Dir.filePath(name + "-server.pem");
    Key_File = Dir.filePath(name + "-server.key");
    QFile ext(Dir.filePath(name + ".ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // Clients compare the address they connect to with this entry; the common name alone is not
    // enough for many of them.
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // Closed here so that the text is on disk when openssl reads it.
    ext.close();
    return Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + "-ca.key", "-out",
                    Ca_File, "-days", "2", "-subj", "/CN=" + name + " test CA"},
                   f) &&
           Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", Key_File, "-out", name + ".csr",
                    "-subj", "/CN=127.0.0.1"},
                   f) &&
           Openssl({"x509", "-req", "-in", name + ".csr", "-CA", Ca_File, "-CAkey", name + "-ca.key",
                    "-CAcreateserial", "-out", Cert_File, "-days", "2", "-extfile", name + ".ext"},
                   f);
}

struct Push_Receiver::Impl {
    const Test_Certificates* Tls = nullptr;
    QThread Thread;
    QTcpServer* Server = nullptr; // lives on Thread
    std::atomic<quint16> Bound{0};
    std::atomic<long long> Delay_Ms{0};
    // Guards All, which the server's thread fills and the test's thread reads.
    mutable std::mutex Lock;
    std::condition_variable Arrived;
    std::vector<Received> All;

    void Serve(QTcpSocket* socket) {
        // One buffer for each connection, kept alive by the handler: a request may arrive in
        // several pieces.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // One read may also bring several requests, so the loop goes on until what is left is
            // incomplete.
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                Received r;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                r.Path = first.value(1);
                qsizetype length = 0;
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon <= 0)
                        continue;
                    // Header names don't depend on case, so they are stored in lower case.
                    const QByteArray key = lines[i].left(colon).trimmed().toLower();
                    r.Headers[key] = lines[i].mid(colon + 1).trimmed();
                    if (key == "content-length")
                        length = lines[i].mid(colon + 1).trimmed().toLongLong();
                }
                // The 4 is the blank line's two line ends. With the headers ending at 100 and a
                // length of 20, 124 bytes are needed; until then the buffer stays untouched and is
                // parsed again at the next read.
                if (buffer->size() < end + 4 + length)
                    return;
                r.Body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                r.Time = std::chrono::steady_clock::now();
                {
                    std::lock_guard<std::mutex> hold(Lock);
                    All.push_back(std::move(r));
                }
                Arrived.notify_all();
                // The message is already listed at this point: the delay holds back only the
                // answer, and the connection may be gone by then.
                QPointer<QTcpSocket> alive(socket);
                QTimer::singleShot(static_cast<int>(Delay_Ms.load()), socket, [alive] {
                    if (alive)
                        alive->write(
                            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok");
                });
            }
        });
    }

    bool Listen() {
        bool ok = false;
        // Blocking keeps ok alive until it is set. Called from the server's own thread, this would
        // deadlock.
        QMetaObject::invokeMethod(
            Server,
            [this, &ok] {
                // Port 0 lets the system choose a free one. It is remembered, so a start after
                // Stop listens on the same port again.
                ok = Server->listen(QHostAddress(QStringLiteral("127.0.0.1")), Bound.load());
                if (ok)
                    Bound = Server->serverPort();
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }
};

Push_Receiver::Push_Receiver(const Test_Certificates* tls) : D(std::make_unique<Impl>()) {
    D->Tls = tls;
    if (tls) {
        auto* server = new QSslServer;
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        QFile cert(tls->Cert_File), key(tls->Key_File);
        if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            c.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
            c.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
        }
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(c);
        D->Server = server;
    } else {
        D->Server = new QTcpServer;
    }
    QObject::connect(D->Server, &QTcpServer::pendingConnectionAvailable, D->Server, [this] {
        while (QTcpSocket* s = D->Server->nextPendingConnection())
            D->Serve(s);
    });
    // Answers come from its own thread while the test waits on the program.
    D->Server->moveToThread(&D->Thread);
    D->Thread.start();
}

Push_Receiver::~Push_Receiver() {
    // The server is deleted on its own thread, while that thread's event loop still runs; after
    // quit this call would wait forever.
    QMetaObject::invokeMethod(
        D->Server, [this] { delete D->Server; }, Qt::BlockingQueuedConnection);
    D->Thread.quit();
    D->Thread.wait();
}

bool Push_Receiver::Start() {
    return D->Listen();
}

void Push_Receiver::Stop() {
    QMetaObject::invokeMethod(
        D->Server,
        [this] {
            D->Server->close();
            // Connections already open go too: the receiver is down.
            for (QTcpSocket* s : D->Server->findChildren<QTcpSocket*>())
                s->abort();
        },
        Qt::BlockingQueuedConnection);
}

void Push_Receiver::Set_Delay(std::chrono::milliseconds delay) {
    D->Delay_Ms = delay.count();
}

quint16 Push_Receiver::Port() const {
    return D->Bound.load();
}

// Usable after the first successful Start, as the port is 0 before it. The path has to begin with
// a slash.
QString Push_Receiver::Url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(D->Tls ? "https" : "http").arg(Port()).arg(path);
}

std::vector<Received> Push_Receiver::Messages() const {
    std::lock_guard<std::mutex> hold(D->Lock);
    return D->All;
}

// The count is the total since construction, not the number of new messages. If enough are there
// already it returns at once; on timeout it returns false.
bool Push_Receiver::Wait_For(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(D->Lock);
    return D->Arrived.wait_for(hold, timeout, [&] { return D->All.size() >= count; });
}

} // namespace talvo::test
