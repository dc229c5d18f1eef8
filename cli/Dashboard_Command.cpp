// `talvo dashboard`: the web dashboard of every controller published on an MQTT broker.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "cli/Stop_Signal.h"
#include "cli/Terminal.h"
#include "publish/Mqtt_Subscriber.h"

namespace talvo::cli {

std::unique_ptr<web::Web_Dashboard> Start_Web_Dashboard(const Http_Options& http, int& exit_code) {
    exit_code = Exit_Ok;
    if (http.Listen.isEmpty())
        return nullptr;
    QString error;
    auto dashboard = web::Web_Dashboard::Start(http.Listen, http.Token_File, http.Allow_Hosts, error,
                                               http.Shifts, http.Groups);
    if (!dashboard) {
        exit_code = error.startsWith(QLatin1String("--http-token")) ? Exit_No_Input : Exit_Os_Error;
        Print_Error(error);
        return nullptr;
    }
    for (const QString& line : Web_Announcement(http, dashboard->Address()))
        Print_Error(line);
    return dashboard;
}

int Run_Dashboard(const Dashboard_Options& options) {
    int code = Exit_Ok;
    auto dashboard = Start_Web_Dashboard(options.Http, code);
    if (!dashboard)
        return code;
    web::Dashboard_Feed& model = dashboard->Model;
    // Anyone who may publish on the broker could add controllers without end: past the limit new
    // ones are left out, and that is said once.
    QSet<QString> shown;  // admitted: a state or a job row came
    QSet<QString> stated; // a state came
    bool told_full = false;
    const auto admit = [&](const QString& controller) {
        if (shown.contains(controller))
            return true;
        if (shown.size() >= options.Max_Controllers) {
            if (!told_full)
                Print_Error(QStringLiteral("dashboard: more than %1 controllers; new ones are left out "
                                           "(--max-controllers)")
                                .arg(options.Max_Controllers));
            told_full = true;
            return false;
        }
        shown.insert(controller);
        return true;
    };
    publish::Mqtt_Options mo;
    publish::Parse_Broker(options.Mqtt.Broker, mo.Host, mo.Port);
    mo.Prefix = options.Mqtt.Topic;
    publish::Mqtt_Topics_Handler handler;
    handler.State = [&model, &admit, &stated](const QString& controller, const QByteArray& payload) {
        const QJsonDocument doc = QJsonDocument::fromJson(payload);
        // Only what a watch process would publish: an object for this very controller.
        if (doc.isObject() && doc.object().value(QStringLiteral("controller")).toString() == controller &&
            admit(controller)) {
            stated.insert(controller);
            model.Update(controller, doc.object());
        }
    };
    handler.Online = [&model, &shown](const QString& controller, bool online) {
        if (!online && shown.contains(controller))
            model.Set_Offline(controller);
    };
    handler.Job = [&model, &admit](const QString& controller, const QByteArray& payload) {
        const QJsonDocument doc = QJsonDocument::fromJson(payload);
        // Rows of a controller left out are left out too; the rows kept are bounded by the model.
        if (doc.isObject() && doc.object().value(QStringLiteral("controller")).toString() == controller &&
            admit(controller))
            model.Add_Job(doc.object());
    };
    handler.Interval = [&model, &stated](const QString& controller, const QByteArray& payload) {
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        // A finished interval of a controller on the page; the model checks the times and the state.
        if (o.value(QStringLiteral("controller")).toString() != controller || !stated.contains(controller))
            return;
        model.Add_Interval(
            controller, QDateTime::fromString(o.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs),
            QDateTime::fromString(o.value(QStringLiteral("end")).toString(), Qt::ISODateWithMs),
            o.value(QStringLiteral("state")).toString());
    };
    handler.Problem = [](const QString& text) { Print_Error(text); };
    // The handlers run on this thread, where the limit's bookkeeping lives.
    QObject receiver;
    publish::Mqtt_Subscriber subscriber(mo, &receiver, handler);

    Stop_Signal stop;
    return QCoreApplication::exec();
}

} // namespace talvo::cli
