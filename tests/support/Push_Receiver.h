#pragma once
// A minimal HTTP(S) receiver on 127.0.0.1 for push tests, on its own thread: it records every
// POST (headers and body) and answers 200 after a set delay. It can be taken down and brought
// back on the same port. HTTPS with a certificate made by openssl at test time.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace talvo::test {

struct Received {
    QByteArray Path;
    std::map<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
    std::chrono::steady_clock::time_point Time;
};

// A CA and a server certificate for 127.0.0.1 signed by it, in a temporary folder.
struct Test_Certificates {
    // Makes them with openssl; false when that fails.
    bool Make(const QString& name);
    QTemporaryDir Dir;
    QString Ca_File, Cert_File, Key_File;
};

class Push_Receiver {
  public:
    // tls: nullptr for plain HTTP.
    explicit Push_Receiver(const Test_Certificates* tls = nullptr);
    ~Push_Receiver();

    bool Start(); // on a free port the first time, the same port again later
    void Stop();  // closes the port: connections are refused
    void Set_Delay(std::chrono::milliseconds delay);

    quint16 Port() const;
    QString Url(const QString& path) const;
    std::vector<Received> Messages() const;
    // Waits until count messages have come.
    bool Wait_For(std::size_t count, std::chrono::milliseconds timeout);

    struct Impl;

  private:
    std::unique_ptr<Impl> D;
};

} // namespace talvo::test
