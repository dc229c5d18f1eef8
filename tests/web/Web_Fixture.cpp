/*
 * Lets the dashboard tests work on a running talvo from outside: it starts the process and learns
 * its port from standard error, speaks HTTP to it over a raw socket, and steers chromium through a
 * node process. The script helpers only build JavaScript expressions as text, for Browser::Wait
 * and Browser::Eval to run in a page. Browser's page commands all go through Call, which writes a
 * JSON line to node and blocks until the line with the same id comes back or time runs out.
 * Pending and Next_Id carry over from one call to the next, so a late or partly read answer does
 * not upset the following command.
 */
#include "Web_Fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "monitor/State_Log.h"
#include "support/Test_Support.h"

namespace talvo::test {

Served Start_Served(const QStringList& args) {
    Served s;
    s.Process = Start_Talvo(args);
    QElapsedTimer clock;
    clock.start();
    // The slash after the digits is part of the match, so a port cut off in mid-read is not taken:
    // "...:401" waits, "...:40123/" gives 40123.
    static const QRegularExpression told(QStringLiteral("dashboard on http://[^ ]*:(\\d+)/"));
    while (clock.elapsed() < 10000 && s.Process->state() != QProcess::NotRunning) {
        s.Process->waitForReadyRead(50);
        // Collected across reads and matched as a whole, because the line may arrive in pieces.
        s.Err += s.Process->readAllStandardError();
        if (const auto m = told.match(QString::fromUtf8(s.Err)); m.hasMatch()) {
            s.Port = static_cast<quint16>(m.captured(1).toUInt());
            break;
        }
    }
    return s;
}

// The broker has to run first, since its address is one of the dashboard's arguments. Port 0 in
// --http leaves the choice to the system, and Start_Served reads back which port it became.
bool Plant_Dashboard::Start(const QStringList& extra) {
    if (!Mqtt.Start())
        return false;
    Dashboard = Start_Served(
        QStringList{"dashboard", "--mqtt", Mqtt.Address(), "--topic", "plant", "--http", "127.0.0.1:0"} +
        extra);
    return Dashboard.Port != 0;
}

// An expression without a semicolon, so that callers can append to it, as in Tile(key) +
// ".dataset.state === 'idle'".
QString Tile(const QString& key) {
    return QStringLiteral("document.querySelector('.tile[data-key=\"%1\"]')").arg(key);
}

// The selector lands inside single quotes in the script, so it must hold none itself.
QString Text_Of(const QString& key, const QString& selector) {
    return QStringLiteral("%1.querySelector('%2').textContent").arg(Tile(key), selector);
}

// The first half keeps the expression falsy, instead of throwing, while the tile is not on the
// page yet; that lets Wait poll it from the start.
QString State_Is(const QString& key, const QString& state) {
    return QStringLiteral("%1 && %1.dataset.state === '%2'").arg(Tile(key), state);
}

QString Tile_Order() {
    return QStringLiteral("[...document.querySelectorAll('#tiles .tile')].map(t => t.dataset.key)");
}

// Pauses the tile's animations and sets them by hand to each sixtieth of a second from 0 to 1000
// ms, so the result does not depend on when the browser happens to draw. Contrast is the WCAG
// ratio of relative luminances: black on white gives (1 + 0.05) / (0 + 0.05) = 21. The page must
// also show a tile in neither alarm nor tool_change, whose background is the plain one to compare
// with. Bad frames are told by their time, such as "failed at 0,17 ms".
QString Blink_Check(const QString& key) {
    return QStringLiteral(R"js(((key) => {
  const channel = (v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  const lum = (c) => { const [r, g, b] = c.match(/[\d.]+/g).slice(0, 3).map(Number).map(channel);
                       return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
  const contrast = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
  const tile = document.querySelector(`.tile[data-key="${key}"]`);
  const words = tile.querySelector('.state');
  const plain = getComputedStyle(document.querySelector('.tile:not([data-state="alarm"]):not([data-state="tool_change"])')).backgroundColor;
  const animations = tile.getAnimations();
  if (animations.length === 0) return 'nothing blinks';
  const backgrounds = new Set();
  const bad = [];
  for (let t = 0; t <= 1000; t += 1000 / 60) {
    for (const a of animations) { a.pause(); a.currentTime = t; }
    const background = getComputedStyle(tile).backgroundColor;
    const w = getComputedStyle(words);
    backgrounds.add(background);
    if (background === plain || w.visibility !== 'visible' || w.opacity !== '1' || contrast(w.color, background) < 4.5)
      bad.push(Math.round(t));
  }
  for (const a of animations) a.play();
  if (backgrounds.size < 2) return 'the tile does not blink';
  return bad.length ? 'failed at ' + bad.join(',') + ' ms' : 'ok';
}))js") + QStringLiteral("('%1')").arg(key);
}

QString State_Log(const QTemporaryDir& dir, const QString& address, const QString& controller,
                  const std::vector<std::pair<double, const char*>>& hours_and_states, double until_hours) {
    const QString path = dir.filePath(QStringLiteral("states.csv"));
    QFile file(path);
    // EXPECT, not ASSERT: a fatal assertion returns without a value and so compiles only in void
    // functions.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Csv_Row_With_Field(State_Log_Header(), QStringLiteral("Address")).toUtf8());
    // Taken once for all rows, so that each interval ends exactly where the next begins.
    const QDateTime now = QDateTime::currentDateTime();
    for (std::size_t i = 0; i < hours_and_states.size(); ++i) {
        // Hours count back from now, so they should fall along the list. {3, a}, {1, b} with
        // until_hours 0.5 gives a from 3 h to 1 h ago and b from 1 h to 30 min ago.
        const double end = i + 1 < hours_and_states.size() ? hours_and_states[i + 1].first : until_hours;
        const State_Interval row{now.addSecs(static_cast<qint64>(-hours_and_states[i].first * 3600)),
                                 now.addSecs(static_cast<qint64>(-end * 3600)), controller,
                                 QString::fromLatin1(hours_and_states[i].second), QString()};
        file.write(Csv_Row_With_Field(State_Log_Row(row, {}), address).toUtf8());
    }
    return path;
}

QString Write_Token_File(const QString& folder, const QByteArray& token) {
    const QString path = QDir(folder).filePath(QStringLiteral("token"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(token + "\n");
    return path;
}

// The first match wins, whatever its case; a missing header gives an empty array, which reads as 0
// when turned into a number.
QByteArray Http_Reply::Header(const QByteArray& name) const {
    for (const auto& [key, value] : Headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

Http_Reply Http_Request(quint16 port, const QByteArray& path,
                        const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& host,
                        const QByteArray& method) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    Http_Reply reply;
    // Status is still 0 here, which is how callers tell that there was no answer.
    if (!socket.waitForConnected(3000))
        return reply;
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: " +
                         (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host) +
                         "\r\nConnection: close\r\n";
    for (const auto& [key, value] : headers)
        request += key + ": " + value + "\r\n";
    socket.write(request + "\r\n");
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    // The server may keep the connection; the answer is complete once Content-Length bytes came.
    while (clock.elapsed() < 5000) {
        socket.waitForReadyRead(50);
        data += socket.readAll();
        // Everything received so far is parsed again after each read, until the blank line that
        // ends the headers and then the whole body are there.
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QList<QByteArray> lines = data.left(end).split('\n');
            // "HTTP/1.1 200 OK" gives 200; value() yields an empty array for a line without a
            // second word, and so 0.
            reply.Status = lines.first().split(' ').value(1).toInt();
            // An earlier pass may have filled the list already; without this, headers would appear
            // twice when the body comes in several reads.
            reply.Headers.clear();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Only the first colon divides name from value, so a value such as a URL keeps its
                // own. The \r left by splitting at \n goes with trimmed().
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    reply.Headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            reply.Body = data.mid(end + 4);
            if (reply.Body.size() >= reply.Header("Content-Length").toLongLong())
                break;
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
    }
    return reply;
}

// Static, so a test can skip before it builds a Browser. Tells only the first thing missing, in
// the order node, chromium, playwright-core.
QString Browser::Missing() {
    if (QStringLiteral(NODE_PATH).isEmpty() || !QFileInfo::exists(QStringLiteral(NODE_PATH)))
        return QStringLiteral("node is not installed");
    if (QStringLiteral(CHROMIUM_PATH).isEmpty() || !QFileInfo::exists(QStringLiteral(CHROMIUM_PATH)))
        return QStringLiteral("chromium is not installed");
    const QString modules = QFileInfo(QStringLiteral(BROWSER_DRIVER)).absolutePath() +
                            QStringLiteral("/node_modules/playwright-core/package.json");
    if (!QFileInfo::exists(modules))
        return QStringLiteral("playwright-core is not installed (scripts/install-deps.sh)");
    return {};
}

Browser::Browser() {
    if (!Missing().isEmpty())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVO_CHROMIUM"), QStringLiteral(CHROMIUM_PATH));
    Node.setProcessEnvironment(env);
    // Only standard output carries answers for Call; what node writes to standard error goes
    // straight to the test's own output.
    Node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    End_With_Test_Process(Node);
    Node.start(QStringLiteral(NODE_PATH), {QStringLiteral(BROWSER_DRIVER)});
    Started = !Call({}, std::chrono::seconds(30)).value(QStringLiteral("ready")).isNull();
}

Browser::~Browser() {
    // End of input tells node that no more commands come. If it still runs after 5 s it is killed,
    // and the second wait keeps the QProcess from being destroyed while its process runs.
    Node.closeWriteChannel();
    if (!Node.waitForFinished(5000)) {
        Node.kill();
        Node.waitForFinished();
    }
}

// An empty command sends nothing and waits for the driver's greeting, the line with "ready". Its
// id is 0, which no command gets because Next_Id starts at 1.
QJsonObject Browser::Call(QJsonObject command, std::chrono::milliseconds timeout) {
    int id = 0;
    if (!command.isEmpty()) {
        id = Next_Id++;
        command.insert(QStringLiteral("id"), id);
        // Compact JSON holds no line breaks, so the newline marks the end of the command.
        Node.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout.count() && Node.state() != QProcess::NotRunning) {
        Node.waitForReadyRead(20);
        Pending += Node.readAllStandardOutput();
        // Takes whole lines only; an unfinished one stays in Pending for the next read, or the
        // next call.
        for (qsizetype end; (end = Pending.indexOf('\n')) >= 0;) {
            const QJsonObject answer = QJsonDocument::fromJson(Pending.left(end)).object();
            Pending = Pending.mid(end + 1);
            // Lines with another id are dropped. If command 4 timed out and its answer comes while
            // 5 waits, it is not taken for the answer to 5.
            if (id == 0 ? answer.contains(QStringLiteral("ready"))
                        : answer.value(QStringLiteral("id")).toInt() == id) {
                // A refused command fails the test here, yet the answer is still returned, so
                // callers need not report the error again.
                if (id != 0 && !answer.value(QStringLiteral("ok")).toBool())
                    ADD_FAILURE() << "browser: "
                                  << answer.value(QStringLiteral("error")).toString().toStdString();
                return answer;
            }
        }
    }
    ADD_FAILURE() << "browser: no answer to " << QJsonDocument(command).toJson().toStdString();
    return {};
}

int Browser::Open(const QString& page, const QString& url, int width, int height, double scale) {
    return Call({{"op", "open"},
                 {"page", page},
                 {"url", url},
                 {"width", width},
                 {"height", height},
                 {"scale", scale}},
                std::chrono::seconds(30))
        .value(QStringLiteral("status"))
        .toInt();
}

QJsonValue Browser::Wait(const QString& page, const QString& js, std::chrono::milliseconds timeout) {
    // Call waits 10 s longer than the script may take, 15 s for the default 5 s, so the driver can
    // report its own time-out first.
    const QJsonObject answer =
        Call({{"op", "wait"}, {"page", page}, {"js", js}, {"timeout", static_cast<qint64>(timeout.count())}},
             timeout + std::chrono::seconds(10));
    return answer.value(QStringLiteral("value"));
}

QJsonValue Browser::Eval(const QString& page, const QString& js) {
    return Call({{"op", "eval"}, {"page", page}, {"js", js}}, std::chrono::seconds(10))
        .value(QStringLiteral("value"));
}

bool Browser::Screenshot(const QString& page, const QString& path) {
    return Call({{"op", "screenshot"}, {"page", page}, {"path", path}}, std::chrono::seconds(20))
        .value(QStringLiteral("ok"))
        .toBool();
}

// Returns void because the ASSERT macros need it; the first failed one ends the whole run of
// pictures, while a failed EXPECT lets it go on.
void Browser::Screenshots(const QString& view, const QString& url, const QString& ready,
                          std::pair<int, int> readme_size) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    for (const auto& [w, h] : Screen_Sizes) {
        SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(view).arg(w).arg(h).toStdString());
        // The width alone makes the name distinct, as no two entries of Screen_Sizes share one.
        const QString page = QStringLiteral("shot%1").arg(w);
        ASSERT_EQ(Open(page, url, w, h), 200);
        ASSERT_TRUE(Wait(page, ready, std::chrono::seconds(20)).toBool());
        EXPECT_EQ(Eval(page, QStringLiteral("document.documentElement.scrollWidth <= %1").arg(w)), true);
        EXPECT_TRUE(Screenshot(page, QStringLiteral(SCREENSHOT_DIR "/%1-%2x%3.png").arg(view).arg(w).arg(h)));
        // Asked for before the page is closed, and after the picture, so errors up to then count.
        const QJsonObject events = Events(page);
        EXPECT_TRUE(events["errors"].toArray().isEmpty()) << QJsonDocument(events).toJson().toStdString();
        EXPECT_TRUE(events["foreign"].toArray().isEmpty());
        Call({{"op", "close"}, {"page", page}}, std::chrono::seconds(10));
    }
    // At scale 0.5 a readme_size of 1200 by 800 is laid out at that size but gives a picture of
    // 600 by 400 pixels.
    ASSERT_EQ(Open("readme", url, readme_size.first, readme_size.second, 0.5), 200);
    ASSERT_TRUE(Wait("readme", ready, std::chrono::seconds(20)).toBool());
    EXPECT_TRUE(Screenshot("readme", QStringLiteral(SCREENSHOT_DIR "/readme-%1.png").arg(view)));
    Call({{"op", "close"}, {"page", "readme"}}, std::chrono::seconds(10));
}

QJsonObject Browser::Events(const QString& page) {
    return Call({{"op", "events"}, {"page", page}}, std::chrono::seconds(10));
}

} // namespace talvo::test
