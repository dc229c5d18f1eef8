#pragma once
// A mosquitto broker of the test's own on 127.0.0.1, shared by the MQTT tests of talvo watch and
// talvo dashboard.

#include <chrono>
#include <functional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/Test_Support.h"

namespace talvo::test {

// A broker of its own: a free port, a configuration without persistence, everything in a
// temporary folder.
class Broker {
  public:
    Broker() {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        Port = probe.serverPort();
        probe.close();
        Config = Dir.filePath("mosquitto.conf");
        QFile file(Config);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                  "log_dest file %2\n")
                       .arg(Port)
                       .arg(Dir.filePath("broker.log"))
                       .toUtf8());
        // Started by root (as in CI), mosquitto would switch to its own user, and a change of user
        // drops the signal that ends it with the test process.
        if (::geteuid() == 0)
            file.write("user root\n");
    }
    ~Broker() { Stop(); }

    bool Start() {
        End_With_Test_Process(Process);
        Process.start(QStringLiteral(MOSQUITTO_PATH), {"-c", Config});
        if (!Process.waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, Port);
            if (socket.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    void Stop() {
        if (Process.state() == QProcess::NotRunning)
            return;
        Process.terminate();
        Process.waitForFinished(5000);
    }

    // The retained message of a topic, or nothing when none comes within the wait.
    QByteArray Retained(const QString& topic) {
        QProcess sub;
        End_With_Test_Process(sub);
        sub.start(QStringLiteral(MOSQUITTO_SUB_PATH), {"-h", "127.0.0.1", "-p", QString::number(Port), "-t",
                                                       topic, "-C", "1", "-W", "2", "--retained-only"});
        sub.waitForFinished(5000);
        return sub.readAllStandardOutput().trimmed();
    }
    // Waits until the retained message of topic satisfies match.
    bool Wait_Retained(const QString& topic, const std::function<bool(const QByteArray&)>& match,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout.count()) {
            if (match(Retained(topic)))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    quint16 Port = 0;

  private:
    QTemporaryDir Dir;
    QString Config;
    QProcess Process;
};

} // namespace talvo::test
