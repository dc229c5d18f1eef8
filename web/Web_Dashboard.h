#pragma once
// The dashboard as a command starts it: the model and the server on the address the user gave.

#include <memory>

#include <QString>
#include <QStringList>

#include "web/Dashboard_Model.h"
#include "web/Web_Server.h"

namespace talvo::web {

struct Web_Dashboard {
    Dashboard_Model Model;
    std::unique_ptr<Web_Server> Server;

    // listen: "[HOST:]PORT" (checked before); token_file: empty for none. Nothing with error set
    // when the token cannot be read or the address not bound.
    static std::unique_ptr<Web_Dashboard> Start(const QString& listen, const QString& token_file,
                                                const QStringList& allowed_hosts, QString& error);
    // "http://127.0.0.1:8080/", with the port actually bound.
    QString Address() const;
};

} // namespace talvo::web
