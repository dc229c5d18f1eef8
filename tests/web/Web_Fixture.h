#pragma once
// What the dashboard tests share: starting talvo with --http and learning its port, a plain
// HTTP/1.1 client that can send any Host header, and headless chromium through the driver.

#include <array>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "Mqtt_Broker.h"

namespace talvo::test {

struct Served {
    std::unique_ptr<QProcess> Process;
    quint16 Port = 0;
    QByteArray Err; // standard error up to the line that told the address
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(Port); }
};

// The screens every view is checked and pictured at: wall, laptop, tablet, phone.
constexpr std::array<std::pair<int, int>, 4> Screen_Sizes = {
    {{1920, 1080}, {1366, 768}, {1024, 768}, {390, 844}}};

// Starts `talvo args...` (which hold --http 127.0.0.1:0 or a port) and waits for the line that
// tells the dashboard's address; Port stays 0 when none comes.
Served Start_Served(const QStringList& args);

// A state log "states.csv" in dir with these rows (hours before now, each state until the next,
// the last until until_hours before now) for the timelines to begin with; its path.
QString State_Log(const QTemporaryDir& dir, const QString& address, const QString& controller,
                  const std::vector<std::pair<double, const char*>>& hours_and_states, double until_hours);

// `talvo dashboard --http` on a mosquitto of its own, under the topic prefix "plant".
struct Plant_Dashboard {
    Broker Mqtt;
    Served Dashboard;
    // False when the broker or the dashboard did not start; extra: more of its options.
    bool Start(const QStringList& extra = {});
};

// Writes token as the first line of the file "token" in folder; its path.
QString Write_Token_File(const QString& folder, const QByteArray& token);

struct Http_Reply {
    int Status = 0; // 0: no answer (closed)
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QByteArray Header(const QByteArray& name) const;
};

// One request on its own connection. host: the Host header, 127.0.0.1:port when empty.
Http_Reply Http_Request(quint16 port, const QByteArray& path,
                        const QList<QPair<QByteArray, QByteArray>>& headers = {}, const QByteArray& host = {},
                        const QByteArray& method = "GET");

// Script expressions for the page: the tile of a controller (by its data-key), and the text of
// the element selector finds in it.
QString Tile(const QString& key);
QString Text_Of(const QString& key, const QString& selector);
// True when that tile is there and shows the state.
QString State_Is(const QString& key, const QString& state);
// Every frame of that tile's blink: its background never a plain tile's, changing, and
// the state words visible in contrast at least 4.5:1 against it. "ok", or what failed.
QString Blink_Check(const QString& key);
// The data-key of every tile, in the order the page shows them.
QString Tile_Order();

// Headless chromium through tests/web/browser/driver.mjs: one browser for the object's life.
class Browser {
  public:
    Browser();
    ~Browser();
    // Why the browser cannot run (node, chromium or playwright-core missing), empty when it can.
    static QString Missing();
    bool Ready() const { return Started; }

    // A fresh context (no cookies) and page named page at url; the HTTP status of the load. scale:
    // pixels per CSS pixel of its screenshots (0.5 for the README's small pictures).
    int Open(const QString& page, const QString& url, int width = 1280, int height = 800, double scale = 1);
    // Until the expression is truthy; its value, or a null value after the time-out.
    QJsonValue Wait(const QString& page, const QString& js,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
    QJsonValue Eval(const QString& page, const QString& js);
    bool Screenshot(const QString& page, const QString& path);
    // Every view at the four screen sizes (named view-WIDTHxHEIGHT.png), and the README's picture
    // of it at readme_size, half scale (readme-view.png); in each, once ready is truthy, checks
    // that nothing is wider than the screen and that the page had no errors.
    void Screenshots(const QString& view, const QString& url, const QString& ready,
                     std::pair<int, int> readme_size);
    // {"dialogs", "errors", "foreign"} the page saw.
    QJsonObject Events(const QString& page);

  private:
    QJsonObject Call(QJsonObject command, std::chrono::milliseconds timeout);
    QProcess Node;
    QByteArray Pending;
    int Next_Id = 1;
    bool Started = false;
};

#define REQUIRE_BROWSER(browser)                                                                             \
    if (!Browser::Missing().isEmpty())                                                                       \
        GTEST_SKIP() << Browser::Missing().toStdString();                                                    \
    ASSERT_TRUE(browser.Ready())

} // namespace talvo::test
