#include "Mqtt_Broker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/Test_Support.h"

namespace talvo::test {

Broker::Broker(const QString& extra) {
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
    file.write(QString(extra).replace(QStringLiteral("%1"), Dir.path()).toUtf8());
    // Started by root (as in CI), mosquitto would switch to its own user, and a change of user
    // drops the signal that ends it with the test process.
    if (::geteuid() == 0)
        file.write("user root\n");
}

bool Broker::Start() {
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

void Broker::Stop() {
    if (Process.state() == QProcess::NotRunning)
        return;
    Process.terminate();
    Process.waitForFinished(5000);
}

QByteArray Broker::Retained(const QString& topic) {
    QProcess sub;
    End_With_Test_Process(sub);
    sub.start(QStringLiteral(MOSQUITTO_SUB_PATH), {"-h", "127.0.0.1", "-p", QString::number(Port), "-t",
                                                   topic, "-C", "1", "-W", "5", "--retained-only"});
    // It ends as soon as the retained message comes; the time limit counts from its own start,
    // which a loaded machine can delay by seconds.
    sub.waitForFinished(12000);
    return sub.readAllStandardOutput().trimmed();
}

std::map<QString, QByteArray> Broker::Retained_All(const QString& filter) {
    QProcess sub;
    End_With_Test_Process(sub);
    sub.start(QStringLiteral(MOSQUITTO_SUB_PATH), {"-h", "127.0.0.1", "-p", QString::number(Port), "-t",
                                                   filter, "-W", "2", "--retained-only", "-v"});
    sub.waitForFinished(5000);
    std::map<QString, QByteArray> out;
    for (const QByteArray& line : sub.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            out[QString::fromUtf8(line.left(space))] = line.mid(space + 1);
    }
    return out;
}

bool Broker::Wait_Retained(const QString& topic, const std::function<bool(const QByteArray&)>& match,
                           std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout.count()) {
        if (match(Retained(topic)))
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool Broker::Publish(const QString& topic, const QByteArray& payload, bool retain) {
    QProcess pub;
    End_With_Test_Process(pub);
    QStringList args = {"-h", "127.0.0.1", "-p", QString::number(Port), "-q", "1", "-t", topic};
    if (retain)
        args << "-r";
    if (payload.isEmpty())
        args << "-n";
    else
        args << "-m" << QString::fromUtf8(payload);
    pub.start(QStringLiteral(MOSQUITTO_PUB_PATH), args);
    return pub.waitForFinished(5000) && pub.exitCode() == 0;
}

} // namespace talvo::test
