#pragma once
// The dashboard as a command starts it: the model and the server on the address the user gave,
// both on a thread of their own, so that no request, however slow or large, holds up monitoring.
// The command feeds the model through Dashboard_Feed, which hands each update over as a value.

#include <map>
#include <memory>

#include <QString>
#include <QStringList>
#include <QThread>

#include "web/Dashboard_Feed.h"
#include "web/Dashboard_Model.h"
#include "web/Web_Server.h"

namespace talvo::web {

class Web_Dashboard {
  public:
    // listen: "[HOST:]PORT" (checked before); token_file: empty for none; shifts: whose current
    // one the figures cover (checked before; none: the day); groups: machine (address or
    // controller name) -> its group. Nothing with error set when the token cannot be read or the
    // address not bound.
    static std::unique_ptr<Web_Dashboard> Start(const QString& listen, const QString& token_file,
                                                const QStringList& allowed_hosts, QString& error,
                                                std::vector<talvo::Shift> shifts = {},
                                                std::map<QString, QString> groups = {});
    ~Web_Dashboard();
    // "http://127.0.0.1:8080/", with the port actually bound.
    QString Address() const { return Bound; }

  private:
    Web_Dashboard();
    QThread Thread;
    std::unique_ptr<Dashboard_Model> Served; // lives on Thread
    std::unique_ptr<Web_Server> Server;      // lives on Thread

  public:
    Dashboard_Feed Model;

  private:
    QString Bound;
};

} // namespace talvo::web
