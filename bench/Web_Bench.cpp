// The web dashboard under load, measured in headless chromium (Linux):
//  1. `talvo watch --http` on 50 simulated controllers running jobs, with 5 live pages, for a while:
//     CPU time and peak resident memory of the watch process.
//  2. 100 state changes of one controller (alarm on, alarm off): from the change in the simulator
//     to the tile showing it, timed in the browser (same machine clock).
//  3. `talvo dashboard --mqtt` following 200 controllers that a publisher sends once a second each
//     (as a watch process does for running jobs): how late each tile shows its message, and the
//     dashboard's CPU time.
//  4. The wall (/?view=wall at 1920x1080) of `talvo dashboard` following 60 controllers that send a
//     state a second: the browser's processor time (chromium and its driver) per minute.
// Usage: web_bench <talvo> <driver.mjs> [seconds, default 60] [phases, default watch,mqtt,wall]
// The driver is tests/web/browser/driver.mjs as the test build installs it (with playwright-core).
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "bench/Bench_Support.h"
#include "publish/Mqtt_Publisher.h"
#include "sim/Controller_Simulator.h"

using namespace talvo;
using namespace talvo::bench;

namespace {

// The browser driver: JSON lines in and out.
class Driver {
  public:
    // The empty call sends nothing and waits for the line in which the script says it is ready. If
    // node cannot start, or says nothing within the 60 s default, the answer is empty and Ok stays
    // false.
    explicit Driver(const QString& script) {
        Node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Node.start(QStringLiteral("node"), {script});
        Ok = !Call({}).isEmpty();
    }
    // Closing the channel gives the script the end of its input, and it then has 5 s to close the
    // browser and end by itself.
    ~Driver() {
        Node.closeWriteChannel();
        Node.waitForFinished(5000);
    }
    // Sends one command and blocks until the answer with the same id comes. Lines with another id
    // are dropped, such as the late answer to a call that has timed out. The result is an empty
    // object on a timeout or when node has ended.
    QJsonObject Call(QJsonObject command, int timeout_ms = 60000) {
        int id = 0;
        if (!command.isEmpty()) {
            // Ids count from 1, which leaves 0 to mean the wait for the ready line.
            id = Next++;
            command.insert(QStringLiteral("id"), id);
            Node.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        }
        const auto end = Steady::now() + std::chrono::milliseconds(timeout_ms);
        while (Steady::now() < end && Node.state() != QProcess::NotRunning) {
            // A short wait, so that the time limit and the end of the process are noticed even
            // when nothing arrives.
            Node.waitForReadyRead(20);
            // A read can stop in the middle of a line. The rest stays in Pending until its line
            // end comes, in this call or a later one.
            Pending += Node.readAllStandardOutput();
            for (qsizetype nl; (nl = Pending.indexOf('\n')) >= 0;) {
                const QJsonObject o = QJsonDocument::fromJson(Pending.left(nl)).object();
                Pending = Pending.mid(nl + 1);
                if (id == 0 ? o.contains(QStringLiteral("ready"))
                            : o.value(QStringLiteral("id")).toInt() == id) {
                    // A failed command is reported but still returned. Eval then finds no value in
                    // it, which reads as 0 or an empty array, so callers treat it as nothing seen.
                    if (id != 0 && !o.value(QStringLiteral("ok")).toBool())
                        std::fprintf(stderr, "driver: %s\n",
                                     qPrintable(o.value(QStringLiteral("error")).toString()));
                    return o;
                }
            }
        }
        return {};
    }
    QJsonValue Eval(const QString& page, const QString& js) {
        return Call({{"op", "eval"}, {"page", page}, {"js", js}}).value(QStringLiteral("value"));
    }
    qint64 Pid() const { return Node.processId(); }
    bool Ok = false;

  private:
    QProcess Node;
    QByteArray Pending;
    int Next = 1;
};

// Starts the program and returns the port of its web server, or 0 if it ends or does not tell the
// port within 200 waits of up to 50 ms, about ten seconds. The callers ask for port 0, so the
// system picks one and only the program's message on the error channel tells which.
quint16 Start_Served(QProcess& process, const QString& talvo, const QStringList& args) {
    // The state lines are not read while the browser is asked: a full pipe would stop the program.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(talvo, args);
    QByteArray err;
    static const QRegularExpression told(QStringLiteral("dashboard on http://[^ ]*:(\\d+)/"));
    for (int i = 0; i < 200 && process.state() != QProcess::NotRunning; ++i) {
        process.waitForReadyRead(50);
        // Collected over all the reads, because the message can arrive in pieces and must be
        // matched whole.
        err += process.readAllStandardError();
        if (const auto m = told.match(QString::fromUtf8(err)); m.hasMatch())
            return static_cast<quint16>(m.captured(1).toUInt());
    }
    return 0;
}

// Lets time pass (the program's output goes to the null device, so there is nothing to read).
void Pump(std::chrono::milliseconds span) {
    // Runs the event loop instead of only sleeping, so that the Qt objects of this process go on
    // working during the wait. The span is a minimum: the last pass can overrun it by some 20 ms.
    const auto end = Steady::now() + span;
    while (Steady::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

// Takes the value at the rank rounded down, with p from 0 to 1. Of 100 values, 0.9 gives index 89
// (from 89.1), 0.5 gives index 49, and 1.0 gives the largest. No values give 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// The wall clock rather than the steady one, because these times are compared with Date.now() in
// the page, which counts from the same epoch.
qint64 Now_Ms() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Processor time of a process and all its descendants (Linux: /proc).
double Tree_Cpu_Seconds(qint64 root) {
    std::map<qint64, qint64> parent;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        // Only the entries of /proc whose name is a number are processes.
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open, and is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name stands in brackets and may itself hold spaces or brackets, so the split
        // starts after the last one. "123 (a b) S 45 ..." leaves "S 45 ...", whose second field,
        // 45, is the parent.
        parent[pid] = line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    }
    double cpu = 0;
    for (const auto& [pid, ppid] : parent) {
        // Up the parents (each a smaller tree than the whole table) to the root or to the top.
        qint64 at = pid;
        // The step limit ends the walk even if the table, read while processes come and go, should
        // hold a loop. A parent that is not in the table gives 0 and also ends it.
        for (std::size_t up = 0; up < parent.size() && at > 1 && at != root; ++up)
            at = parent.count(at) ? parent[at] : 0;
        if (at == root)
            cpu += Linux_Process_Figures(pid).Cpu_Seconds;
    }
    return cpu;
}

// Records, in the page, when each tile's state or percentage changes, or whether it is the first
// tile: [key, "state|percentage", when, first].
const char* Observer = R"(
  window.__seen = [];
  new MutationObserver(() => {
    const now = Date.now();
    const first = document.querySelector('#tiles .tile');
    for (const t of document.querySelectorAll('.tile')) {
      const mark = t.dataset.state + '|' + t.querySelector('.ring text').textContent;
      if (t.__mark !== mark + (t === first)) {
        t.__mark = mark + (t === first);
        window.__seen.push([t.dataset.key, mark, now, t === first]);
      }
    }
  }).observe(document.getElementById('tiles'), {subtree: true, childList: true, characterData: true, attributes: true});
  true)";

// Measures the cost of 50 controllers first, then uses the first of them for the alarm timing. It
// returns 1 only when a simulator or the program does not start; a missed target is only printed.
int Watch_Phase(const QString& talvo, Driver& browser, int seconds) {
    std::vector<std::unique_ptr<sim::Controller_Simulator>> controllers;
    QStringList args = {"watch", "--json", "--http", "127.0.0.1:0"};
    for (int i = 0; i < 50; ++i) {
        auto c = std::make_unique<sim::Controller_Simulator>();
        if (!c->Start_On_Free_Loopback())
            return 1;
        c->Set_Identity({3000 + i, 2.5f, "BENCH"});
        // Controller 0 gets no job, so that later its tile changes only between stopped and alarm.
        // The others run for 20 to 36 s, so their jobs do not all end together.
        if (i > 0)
            c->Start_Job({std::chrono::seconds(20 + i % 17), "BENCH.NC"});
        args << QString::fromStdString(c->Address());
        controllers.push_back(std::move(c));
    }
    QProcess watch;
    const quint16 port = Start_Served(watch, talvo, args);
    if (!port)
        return 1;
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    for (int p = 0; p < 5; ++p)
        browser.Call({{"op", "open"}, {"page", QStringLiteral("p%1").arg(p)}, {"url", url}});
    // Connecting and loading the pages fall into these 5 s and stay out of the processor time.
    Pump(std::chrono::seconds(5));
    const Process_Figures start = Linux_Process_Figures(watch.processId());
    const auto end = Steady::now() + std::chrono::seconds(seconds);
    while (Steady::now() < end) {
        Pump(std::chrono::seconds(1));
        // Gives a new job to each controller that has finished, which keeps the load even for the
        // whole time. It starts at 1 to leave controller 0 without a job.
        for (std::size_t i = 1; i < controllers.size(); ++i)
            if (controllers[i]->Machine().Machine_State != 2)
                controllers[i]->Start_Job({std::chrono::seconds(20), "BENCH.NC"});
    }
    Process_Figures f = Linux_Process_Figures(watch.processId());
    // 1.2 s of processor time in 60 s is 2.00 %. The peak memory below is not a difference: it
    // includes the start-up.
    const double cpu = 100.0 * (f.Cpu_Seconds - start.Cpu_Seconds) / seconds;
    // Shows that the last page really was live: it should count all 50 tiles, 49 machining and one
    // stopped.
    const int tiles = browser
                          .Eval("p4", "document.querySelectorAll('.tile[data-state=\"machining\"], "
                                      ".tile[data-state=\"stopped\"]').length")
                          .toInt();
    std::printf("watch, 50 controllers, 5 live pages, %d s: CPU %.2f %% of one core (target < 3 %%), "
                "peak resident %.1f MB (target < 60 MB); %d tiles online on the last page\n",
                seconds, cpu, static_cast<double>(f.Peak_Resident_Kb) / 1024.0, tiles);

    // State change to tile, timed in the browser.
    browser.Eval("p0", QString::fromLatin1(Observer));
    sim::Controller_Simulator& c0 = *controllers[0];
    const QString key = QString::fromStdString(c0.Address());
    std::vector<double> lags, first_lags;
    for (int i = 0; i < 100; ++i) {
        const bool alarm = i % 2 == 0;
        const QString want = alarm ? QStringLiteral("alarm") : QStringLiteral("stopped");
        // Taken before the change is made, so the lag covers the whole way from the simulator to
        // the tile.
        const qint64 changed = Now_Ms();
        c0.Update_Machine([alarm](sim::Sim_Machine& m) { m.Alarm_Code = alarm ? 5 : 255; });
        // Finds the first record of this tile in the wanted state that is no older than the
        // change, so the same state from an earlier round cannot match. The result is the page's
        // own time for it, or 0 when there is none yet.
        const QString js = QStringLiteral("(window.__seen.filter(s => s[0] === '%1' && "
                                          "s[1].startsWith('%2|') && s[2] >= %3)[0] || [0,0,0])[2]")
                               .arg(key, want)
                               .arg(changed);
        qint64 seen = 0;
        const auto give_up = Steady::now() + std::chrono::seconds(5);
        while (!seen && Steady::now() < give_up) {
            // The wait between two looks does not lengthen the measured lag, since the observer
            // noted the time when the tile changed.
            Pump(std::chrono::milliseconds(20));
            seen = static_cast<qint64>(browser.Eval("p0", js).toDouble());
        }
        // A change not seen within 5 s counts as 5000 ms, so it shows in the worst figure instead
        // of dropping out.
        lags.push_back(seen ? static_cast<double>(seen - changed) : 5000.0);
        // The alarm goes before the 49 machining tiles.
        if (alarm) {
            // The fourth field of a record tells whether the tile stood first. This is asked once,
            // after the alarm has been looked for, and a missing record counts as 5000 ms.
            const QString first =
                QStringLiteral("(window.__seen.filter(s => s[0] === '%1' && "
                               "s[1].startsWith('alarm|') && s[3] && s[2] >= %2)[0] || [0,0,0])[2]")
                    .arg(key)
                    .arg(changed);
            const qint64 at = static_cast<qint64>(browser.Eval("p0", first).toDouble());
            first_lags.push_back(at ? static_cast<double>(at - changed) : 5000.0);
        }
        // Pauses of 100 to 299 ms that differ from round to round (100, 137, 174 ...), so the
        // changes do not keep step with the program's polling.
        Pump(std::chrono::milliseconds(100 + (i * 37) % 200));
    }
    std::printf(
        "state change to tile, 100 changes: median %.0f ms (target < 300), 90th %.0f ms, worst %.0f ms "
        "(target < 1000)\n",
        Percentile(lags, 0.5), Percentile(lags, 0.9), Percentile(lags, 1.0));
    std::printf("alarm to the first tile, 50 alarms: median %.0f ms, worst %.0f ms (target < 1000)\n",
                Percentile(first_lags, 0.5), Percentile(first_lags, 1.0));
    for (int p = 0; p < 5; ++p)
        browser.Call({{"op", "close"}, {"page", QStringLiteral("p%1").arg(p)}});
    watch.terminate();
    watch.waitForFinished(10000);
    return 0;
}

// A mosquitto of the bench's own on a free loopback port, `talvo dashboard` on it, and a publisher
// that sends controllers' states as `talvo watch --mqtt` does.
class Mqtt_Floor {
  public:
    // The dashboard and the publisher go before the broker, so neither loses its connection while
    // it is still running.
    ~Mqtt_Floor() {
        Dashboard.terminate();
        Dashboard.waitForFinished(5000);
        Publisher.reset();
        Broker.terminate();
        Broker.waitForFinished(5000);
    }
    // The dashboard's port, 0 when it did not start.
    quint16 Start(const QString& talvo) {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. The probe must be closed again before
        // mosquitto can listen on it.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 broker_port = probe.serverPort();
        probe.close();
        QFile conf(Dir.filePath("mosquitto.conf"));
        conf.open(QIODevice::WriteOnly);
        // The clients here give no login, so anonymous ones are allowed, on loopback only. Nothing
        // is stored between runs, and the number of connections has no limit.
        conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                  "max_connections -1\n")
                       .arg(broker_port)
                       .toUtf8());
        conf.close();
        Broker.start(QStringLiteral("/usr/sbin/mosquitto"), {"-c", conf.fileName()});
        // Gives the broker half a second to open its port before the publisher and the dashboard
        // are started.
        QThread::msleep(500);
        const QString mqtt = QStringLiteral("127.0.0.1:%1").arg(broker_port);
        publish::Mqtt_Options mo;
        mo.Host = "127.0.0.1";
        mo.Port = broker_port;
        // Must be the same text as the --topic given to the dashboard below, or it would follow
        // other topics than those published here.
        mo.Prefix = QStringLiteral("bench");
        Publisher = std::make_unique<publish::Mqtt_Publisher>(
            mo, [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
        return Start_Served(Dashboard, talvo,
                            {"dashboard", "--mqtt", mqtt, "--topic", "bench", "--http", "127.0.0.1:0"});
    }
    // One state of each of count controllers, machining with a progress that moves each round; with
    // varied, every 13th in alarm and every 17th waiting for a tool. sent: (controller, progress)
    // -> when it was published.
    void Publish_Round(int count, int round, bool varied, std::map<std::pair<QString, int>, qint64>& sent) {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("K5-%1").arg(5000 + i);
            // Runs from 0 to 100 and starts again: controller 5 in round 98 is at 2. It changes
            // each round, so each message alters its tile. A name and progress pair stands for one
            // message within 101 successive rounds.
            const int progress = (round + i) % 101;
            // Alarm goes before tool change, so controller 0, which fits both rules, is in alarm.
            // Of 60 controllers, 5 are in alarm (0, 13, 26, 39, 52) and 3 wait for a tool (17, 34,
            // 51).
            const bool alarm = varied && i % 13 == 0;
            const bool tool = varied && !alarm && i % 17 == 0;
            QJsonObject s{
                {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                {"address", QStringLiteral("127.0.1.%1").arg(i % 250 + 1)},
                {"online", true},
                {"controller", name},
                {"model", "K5"},
                {"serial_number", 5000 + i},
                {"software", "BENCH"},
                {"core_version", 2.5},
                {"state", alarm  ? "alarm"
                          : tool ? "tool_change"
                                 : "machining"},
                {"state_text", alarm  ? "SPINDLE ALARM"
                               : tool ? "Change Tool"
                                      : "Machining"},
                {"alarm_code", alarm ? QJsonValue(5) : QJsonValue()},
                {"tool_change", tool},
                {"progress", progress},
                {"running_file", "BENCH.NC"},
                {"job_time", round},
                {"job_time_text", "0:0:0"},
                {"jobs", 1},
                {"link",
                 QJsonObject{{"round_trip_ms", 0.2}, {"loss_percent", 0}, {"seconds_since_reply", 0.1}}}};
            // Noted before the message goes out, so that the lag includes the publishing itself.
            sent[{name, progress}] = Now_Ms();
            Publisher->Publish_State(name, QJsonDocument(s).toJson(QJsonDocument::Compact), true);
        }
    }
    qint64 Dashboard_Pid() const { return Dashboard.processId(); }

  private:
    QTemporaryDir Dir;
    QProcess Broker;
    QProcess Dashboard;
    std::unique_ptr<publish::Mqtt_Publisher> Publisher;
};

// Matches what the page recorded with what was published: the tile's key and percentage lead back
// to the time its message was sent.
int Mqtt_Phase(const QString& talvo, Driver& browser, int seconds) {
    Mqtt_Floor floor;
    const quint16 port = floor.Start(talvo);
    if (!port)
        return 1;
    browser.Call({{"op", "open"}, {"page", "d"}, {"url", QStringLiteral("http://127.0.0.1:%1/").arg(port)}});
    browser.Eval("d", QString::fromLatin1(Observer));
    std::map<std::pair<QString, int>, qint64> sent;
    // Round 0 only makes the 200 tiles appear. The records in the page and the send times are both
    // emptied afterwards, so this first burst does not count in the lags.
    floor.Publish_Round(200, 0, false, sent);
    Pump(std::chrono::seconds(5));
    browser.Eval("d", "window.__seen = []; true");
    sent.clear();
    const Process_Figures start = Linux_Process_Figures(floor.Dashboard_Pid());
    for (int round = 1; round <= seconds; ++round) {
        // Spread over the second, as 200 independent publishers would be.
        for (int slice = 0; slice < 10; ++slice) {
            (void)slice;
            Pump(std::chrono::milliseconds(100));
        }
        floor.Publish_Round(200, round, false, sent);
    }
    // Lets the tiles of the last round change before the records are read.
    Pump(std::chrono::seconds(2));
    const Process_Figures f = Linux_Process_Figures(floor.Dashboard_Pid());
    const QJsonArray seen = browser.Eval("d", "window.__seen").toArray();
    std::vector<double> lags;
    for (const QJsonValue& v : seen) {
        const QJsonArray s = v.toArray();
        const QString mark = s[1].toString();
        // A mark such as "machining|42%" gives "42%" after the bar, and without its last character
        // 42.
        const int progress = mark.section('|', 1).chopped(1).toInt();
        // A record with no matching message is left out of the lags.
        const auto it = sent.find({s[0].toString(), progress});
        if (it != sent.end())
            lags.push_back(static_cast<double>(static_cast<qint64>(s[2].toDouble()) - it->second));
    }
    const auto late = std::count_if(lags.begin(), lags.end(), [](double l) { return l > 1000; });
    std::printf(
        "dashboard --mqtt, 200 controllers, one message each per second, %d s: %zu of %zu tile updates "
        "seen; lag median %.0f ms, 99th %.0f ms, worst %.0f ms, %lld later than 1 s; CPU %.2f %% of one "
        "core (target < 5 %%), peak resident %.1f MB\n",
        seconds, lags.size(), sent.size(), Percentile(lags, 0.5), Percentile(lags, 0.99),
        Percentile(lags, 1.0), static_cast<long long>(late),
        100.0 * (f.Cpu_Seconds - start.Cpu_Seconds) / seconds,
        static_cast<double>(f.Peak_Resident_Kb) / 1024.0);
    browser.Call({{"op", "close"}, {"page", "d"}});
    return 0;
}

int Wall_Phase(const QString& talvo, Driver& browser, int seconds) {
    // More than one talvo watch takes (51): the states come through the broker, once a second each.
    Mqtt_Floor floor;
    const quint16 port = floor.Start(talvo);
    if (!port) {
        std::fprintf(stderr, "wall: talvo dashboard did not tell its address\n");
        return 1;
    }
    std::map<std::pair<QString, int>, qint64> sent;
    // The varied states put 8 of the 60 tiles in alarm or tool change, so the measurement includes
    // their blinking.
    floor.Publish_Round(60, 0, true, sent);
    browser.Call({{"op", "open"},
                  {"page", "wall"},
                  {"url", QStringLiteral("http://127.0.0.1:%1/?view=wall").arg(port)},
                  {"width", 1920},
                  {"height", 1080}});
    Pump(std::chrono::seconds(5));
    // Counted from the driver's process down, because chromium runs in processes below it. The
    // page has had 5 s to load by now, so the loading is left out.
    const double start = Tree_Cpu_Seconds(browser.Pid());
    for (int round = 1; round <= seconds; ++round) {
        Pump(std::chrono::seconds(1));
        floor.Publish_Round(60, round, true, sent);
    }
    const double cpu = Tree_Cpu_Seconds(browser.Pid()) - start;
    // Counts only the tiles that the page displays; those the wall view hides are still in the
    // document.
    const int shown = browser
                          .Eval("wall", "[...document.querySelectorAll('.tile')]"
                                        ".filter(t => getComputedStyle(t).display !== 'none').length")
                          .toInt();
    // 3 s of processor time in 30 s is 6.0 s per minute, or 10.00 % of one core. With chromium's
    // many processes the share can exceed 100 %.
    std::printf("wall, 60 controllers each sending a state a second (8 blinking), 1920x1080, %d s: browser "
                "CPU %.1f s per minute (%.2f %% of one core); %d tiles on the screen\n",
                seconds, cpu * 60.0 / seconds, 100.0 * cpu / seconds, shown);
    browser.Call({{"op", "close"}, {"page", "wall"}});
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Writes out each line as it ends, also into a pipe or a file, so the result of one phase can
    // be read while the next still runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 3) {
        std::fprintf(stderr, "usage: web_bench <talvo> <driver.mjs> [seconds] [watch,mqtt,wall]\n");
        return 2;
    }
    const QString talvo = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    // One browser serves all the phases; each opens its own pages and closes them when done.
    Driver browser(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
    if (!browser.Ok) {
        std::fprintf(stderr, "the browser driver did not start\n");
        return 1;
    }
    const QStringList phases =
        QString::fromLocal8Bit(argc > 4 ? argv[4] : "watch,mqtt,wall").split(QLatin1Char(','));
    // The phases run in the order below, whatever the order in the argument, and unknown names are
    // ignored. A phase that could not start does not stop the later ones, but makes the exit code
    // 1.
    int failed = 0;
    if (phases.contains(QStringLiteral("watch")))
        failed |= Watch_Phase(talvo, browser, seconds);
    if (phases.contains(QStringLiteral("mqtt")))
        failed |= Mqtt_Phase(talvo, browser, seconds);
    if (phases.contains(QStringLiteral("wall")))
        failed |= Wall_Phase(talvo, browser, seconds);
    return failed;
}
