#pragma once
// Runs the real `talvo` program against simulated controllers in this process, over loopback.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sim/Controller_Simulator.h"
#include "sim/Tool_Table.h"
#include "sim/Usb_Drive.h"

namespace talvo::test {

struct Run_Result {
    int Exit_Code = -1;
    QByteArray Out;
    QByteArray Err;
    std::chrono::milliseconds Took{0};
};

// The environment the program runs in: a fixed locale, so texts do not depend on the machine.
QProcessEnvironment Cli_Environment();

// Runs `talvo args...` in folder (the current folder when empty) and waits for its end.
Run_Result Run_Talvo(const QStringList& args, const QString& folder = QString(),
                     std::chrono::milliseconds limit = std::chrono::seconds(60));

// Starts `talvo args...` without waiting; its output is read as it comes.
std::unique_ptr<QProcess> Start_Talvo(const QStringList& args, const QString& folder = QString());

// The lines of a JSON-lines output that parse as objects.
QList<QJsonObject> Json_Lines(const QByteArray& out);

// One simulated controller with its tool table and USB drive in a temporary folder.
struct Sim_Controller {
    Sim_Controller();
    QString Address() const { return QString::fromStdString(Sim.Address()); }

    QTemporaryDir Drive_Root;
    sim::Controller_Simulator Sim;
    sim::Tool_Table Tools{Sim};
    std::unique_ptr<sim::Usb_Drive> Drive;
};

} // namespace talvo::test

namespace talvo::test {

// Collects a running process's standard output as JSON lines and waits for one that matches.
class Json_Line_Reader {
  public:
    explicit Json_Line_Reader(QProcess& process) : Process(process) {}
    // Waits until a line seen from now on (or, with from_start, since the start) matches.
    bool Wait_For(const std::function<bool(const QJsonObject&)>& match,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10), bool from_start = false);
    const QList<QJsonObject>& Lines() const { return All; }

  private:
    void Read();
    QProcess& Process;
    QByteArray Pending;
    QList<QJsonObject> All;
    qsizetype Checked = 0;
};

// Sends SIGTERM (Unix) and waits for the end; the time it took.
std::chrono::milliseconds Terminate(QProcess& process);

} // namespace talvo::test
