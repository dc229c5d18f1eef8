#include "web/Web_Dashboard.h"

namespace talvo::web {

std::unique_ptr<Web_Dashboard> Web_Dashboard::Start(const QString& listen, const QString& token_file,
                                                    const QStringList& allowed_hosts, QString& error) {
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
    auto dashboard = std::make_unique<Web_Dashboard>();
    dashboard->Server = std::make_unique<Web_Server>(dashboard->Model, std::move(options));
    QString why;
    if (!dashboard->Server->Start(why)) {
        error = QStringLiteral("--http: cannot listen on %1: %2").arg(listen, why);
        return nullptr;
    }
    return dashboard;
}

QString Web_Dashboard::Address() const {
    const QHostAddress& host = Server->Address();
    const QString name = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(host.toString())
                             : host.toString();
    return QStringLiteral("http://%1:%2/").arg(name).arg(Server->Port());
}

} // namespace talvo::web
