/*
 * Sets up the dashboard's model and server on a thread of their own and takes them down again.
 * Start checks the options on the caller's thread, then builds the server on the other one in a
 * blocking call and learns from it the bound port or the reason of failure. The destructor goes
 * the other way: server, thread, model.
 */
#include "web/Web_Dashboard.h"

namespace talvo::web {

Web_Dashboard::Web_Dashboard() : Served(std::make_unique<Dashboard_Model>()), Model(Served.get()) {
    Thread.setObjectName(QStringLiteral("talvo-web"));
    Served->moveToThread(&Thread);
    Thread.start();
}

Web_Dashboard::~Web_Dashboard() {
    // The server goes on its own thread; then the thread ends and the model goes with nothing left
    // to call it.
    QMetaObject::invokeMethod(
        Served.get(), [this] { Server.reset(); }, Qt::BlockingQueuedConnection);
    // After the blocking call above, which needs the thread's event loop still running; wait comes
    // before the QThread member is destroyed, as a running one must not be.
    Thread.quit();
    Thread.wait();
}

std::unique_ptr<Web_Dashboard> Web_Dashboard::Start(const QString& listen, const QString& token_file,
                                                    const QStringList& allowed_hosts, QString& error,
                                                    std::vector<talvo::Shift> shifts,
                                                    std::map<QString, QString> groups) {
    Web_Options options;
    if (!Parse_Listen(listen, options.Address, options.Port)) {
        error = QStringLiteral("--http: '%1' is not [HOST:]PORT").arg(listen);
        return nullptr;
    }
    if (!token_file.isEmpty()) {
        QString why;
        options.Token = Read_Token_File(token_file, why);
        if (options.Token.isEmpty()) {
            error = QStringLiteral("--http-token: cannot use %1: %2").arg(token_file, why);
            return nullptr;
        }
    }
    options.Allowed_Hosts = allowed_hosts;
    std::unique_ptr<Web_Dashboard> dashboard(new Web_Dashboard());
    Web_Dashboard* d = dashboard.get();
    QString why;
    quint16 port = 0;
    // Copied now, since options is moved into the server below.
    const QHostAddress host = options.Address;
    // Made and started on the server's thread, where its sockets and timers belong.
    QMetaObject::invokeMethod(
        d->Served.get(),
        [d, &options, &why, &port, &shifts, &groups] {
            // The references to Start's locals hold because the caller waits until this has run.
            d->Served->Set_Shifts(std::move(shifts));
            d->Served->Set_Groups(std::move(groups));
            d->Server = std::make_unique<Web_Server>(*d->Served, std::move(options));
            if (d->Server->Start(why))
                port = d->Server->Port();
            else
                d->Server.reset();
        },
        Qt::BlockingQueuedConnection);
    // A bound server reports its real port, even when 0 was asked for, so 0 means failure here.
    // Dropping dashboard ends its thread.
    if (port == 0) {
        error = QStringLiteral("--http: cannot listen on %1: %2").arg(listen, why);
        return nullptr;
    }
    const QString name = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(host.toString())
                             : host.toString();
    d->Bound = QStringLiteral("http://%1:%2/").arg(name).arg(port);
    return dashboard;
}

} // namespace talvo::web
