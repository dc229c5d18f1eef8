#pragma once
// A mosquitto broker of a test's own on 127.0.0.1, and the mosquitto clients that read and write it.

#include <chrono>
#include <functional>
#include <map>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace talvo::test {

// A free port, a configuration without persistence, everything in a temporary folder.
class Broker {
  public:
    // extra: more lines for the broker's configuration, with %1 standing for its folder.
    explicit Broker(const QString& extra = QString());
    ~Broker() { Stop(); }

    bool Start();
    void Stop();

    // The retained message of a topic, or nothing when none comes within the wait.
    QByteArray Retained(const QString& topic);
    // Every retained message under a topic filter, by topic (read for two seconds).
    std::map<QString, QByteArray> Retained_All(const QString& filter);
    // Waits until the retained message of topic satisfies match.
    bool Wait_Retained(const QString& topic, const std::function<bool(const QByteArray&)>& match,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Publishes one message (an empty retained one clears the topic); true once delivered.
    bool Publish(const QString& topic, const QByteArray& payload, bool retain);

    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(Port); }

    quint16 Port = 0;

  private:
    QTemporaryDir Dir;
    QString Config;
    QProcess Process;
};

} // namespace talvo::test
