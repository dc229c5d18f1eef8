#pragma once
// One program per working folder: a second start with a file hands the file to the program that
// already runs there, through a local socket named after the folder, and ends. The socket lies in
// the user's own runtime folder, and a hand-over goes only to a program of the same user.

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

class QLocalServer;

namespace talvo {

// The local socket's name for a working folder: the same folder always gives the same name. On Unix
// a path in the user's runtime folder ($XDG_RUNTIME_DIR, else a folder in the temporary folder that
// only the user may enter); empty when the user has no such folder, and then there is no hand-over.
QString Open_With_Socket_Name(const QString& working_folder);

// Hands path to a program of this user listening on name, byte for byte. True once that program has
// confirmed it; false when none listens, another user's program does, or no answer comes within
// timeout_ms.
bool Hand_Over_File(const QString& name, const QString& path, int timeout_ms = 3000);

// The running program's side: takes files handed over and passes each to Open.
class Open_With_Server : public QObject {
    Q_OBJECT
  public:
    Open_With_Server(QString name, std::function<void(const QString& path)> open);
    ~Open_With_Server() override;

    // Takes the name unless a live program answers on it (then false: that program keeps the
    // hand-overs, and this one's end leaves its socket alone). A socket left behind by a program
    // that ended badly is replaced.
    bool Listen();
    const QString& Name() const { return Socket_Name; }

  private:
    void Take_Connection();

    QString Socket_Name;
    std::function<void(const QString&)> Open;
    std::unique_ptr<QLocalServer> Server;
};

} // namespace talvo
