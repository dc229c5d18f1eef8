#pragma once
// One program per working folder: a second start with a file hands the file to the program that
// already runs there, through a local socket named after the folder, and ends.

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

class QLocalServer;

namespace talvo {

// The local socket's name for a working folder: the same folder always gives the same name, and
// the name is a valid one on every platform.
QString Open_With_Socket_Name(const QString& working_folder);

// Hands path to a program listening on name. True once that program has confirmed it; false when
// none listens (or it does not answer within timeout_ms).
bool Hand_Over_File(const QString& name, const QString& path, int timeout_ms = 3000);

// The running program's side: takes files handed over and passes each to Open.
class Open_With_Server : public QObject {
    Q_OBJECT
  public:
    Open_With_Server(QString name, std::function<void(const QString& path)> open);
    ~Open_With_Server() override;

    // Starts listening; a socket left behind by a program that ended badly is removed first.
    bool Listen();
    const QString& Name() const { return Socket_Name; }

  private:
    void Take_Connection();

    QString Socket_Name;
    std::function<void(const QString&)> Open;
    std::unique_ptr<QLocalServer> Server;
};

} // namespace talvo
