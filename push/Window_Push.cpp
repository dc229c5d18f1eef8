/*
 * Turns machine events into push messages by way of one service object built from the settings
 * file. The constructor loads the settings and, if they are on, makes a plan from them; an error
 * in either step leaves the service null, and Post then does nothing. Trouble found here and lines
 * the service reports both end in Say, which picks the popup or the log.
 */
#include "push/Window_Push.h"

#include <QtGlobal>

namespace talvo {

Window_Push::Window_Push(const QString& ini_path, std::function<void(const QString&)> show_message)
    : Show_Message(std::move(show_message)) {
    QString error;
    const push::Push_Settings settings = push::Load_Push_Settings(ini_path, error);
    std::optional<push::Push_Plan> plan;
    // Making the plan can fail too, through the same error string, so the check below covers both
    // steps.
    if (error.isEmpty() && settings.On())
        plan = push::Make_Push_Plan(settings, error);
    if (!error.isEmpty()) {
        Settings_Wrong = true;
        Say(QStringLiteral("Push is off: %1").arg(error));
        return;
    }
    // The callback holds a bare this, so the window must outlive the service's use of it.
    if (plan)
        Service = std::make_unique<push::Push_Service>(std::move(*plan),
                                                       [this](const QString& line) { Say(line); });
}

Window_Push::~Window_Push() = default;

void Window_Push::Post(const Machine_Event& event, const QString& machine, const QString& address,
                       const QJsonObject& state) {
    if (Service)
        Service->Post(event, push::Event_Context{machine, address, state});
}

QString Window_Push::Menu_Text() const {
    if (Service)
        return Service->Targets().size() == 1
                   ? QStringLiteral("Push: on (1 target)")
                   : QStringLiteral("Push: on (%1 targets)").arg(Service->Targets().size());
    return Settings_Wrong ? QStringLiteral("Push: off (settings wrong)") : QStringLiteral("Push: off");
}

void Window_Push::Say(const QString& line) {
    // One popup a run: a target that comes and goes must not bury the operator in messages.
    if (!Popup_Shown && Show_Message) {
        Popup_Shown = true;
        Show_Message(line);
        return;
    }
    qWarning("%s", qUtf8Printable(line));
}

} // namespace talvo
