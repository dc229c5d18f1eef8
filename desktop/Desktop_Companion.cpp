/*
 * Connects one controller to the tray icon, its menu, the notifications and the two logs. Machine
 * events go through On_Event to the job log, the notifier and push; state changes go through
 * Log_State to the state log and then redraw the tray. A timer calls Refresh as well, for what
 * changes without an event. Refresh compares against what was last shown, so calling it often
 * costs little. The subscription is made after the logs, sink and menu are ready, and is cancelled
 * before they are torn down.
 */
#include "desktop/Desktop_Companion.h"

#include <QIcon>
#include <QPixmap>

#include "controller/State_Json.h"
#include "monitor/Log_Check.h"

namespace talvo {

// Members are initialised in the order the class declares them: Options must stay ahead of the
// switches and the logs, which read their paths from it.
Desktop_Companion::Desktop_Companion(Controller& controller, Desktop_Options options)
    : Core(controller), Options(std::move(options)), Switch_State(Load_Event_Switches(Options.Ini_Path)),
      Job_Log(Options.Job_Log_Path, Options.Machine_Name,
              [this](const QString&) {
                  if (Options.Show_Message)
                      Options.Show_Message(Job_Log_Failure_Message());
              }),
      State_Log(Options.State_Log_Path, Options.Machine_Name, [this](const QString&) {
          if (Options.Show_Message)
              Options.Show_Message(State_Log_Failure_Message());
      }) {
    // A log that cannot be written is said at start, once, not at its first row; a message the
    // start-up shows already (the settings file's) is not written over: then the first row says it.
    const bool popup_free = Options.Show_Message && !(Options.Message_Showing && Options.Message_Showing());
    // The check runs only when the popup is free, since its result is used only for a message
    // shown now.
    const bool job_log_bad = popup_free && Append_Problem(Options.Job_Log_Path).has_value();
    const bool state_log_bad = popup_free && Append_Problem(Options.State_Log_Path).has_value();
    if (job_log_bad || state_log_bad)
        Options.Show_Message(job_log_bad ? Job_Log_Failure_Message() : State_Log_Failure_Message());
    if (job_log_bad)
        Job_Log.Failure_Said();
    if (state_log_bad)
        State_Log.Failure_Said();
#if TALVO_HAVE_DBUS
    Sink = std::make_unique<Dbus_Notifier>(Options.Notification_Bus);
#else
    // The notifier keeps a reference to the icon, so Tray_Icon must stay declared before Sink and
    // so outlive it.
    Sink = std::make_unique<Tray_Balloon_Notifier>(Tray_Icon);
#endif

    Menu.addAction(QStringLiteral("Show"), this, [this] {
        if (Options.Show_Window)
            Options.Show_Window();
    });
    Menu.addSeparator();
    for (const Event_Switch s : All_Event_Switches) {
        QAction* action = Menu.addAction(Switch_Label(s));
        action->setCheckable(true);
        // Set before the connect below, so that loading the stored switches does not call
        // Set_Switch.
        action->setChecked(Switch_State.Is_On(s));
        connect(action, &QAction::toggled, this, [this, s](bool on) { Set_Switch(s, on); });
        Switch_Actions.emplace_back(s, action);
    }
    // The call returns the entry's text; the entry is disabled because it only informs.
    if (Options.Start_Push)
        Menu.addAction(Options.Start_Push())->setEnabled(false);
    Menu.addSeparator();
    Menu.addAction(QStringLiteral("Quit"), this, [this] {
        if (Options.Quit)
            Options.Quit();
    });
    Tray_Icon.setContextMenu(&Menu);
    connect(&Tray_Icon, &QSystemTrayIcon::activated, this, &Desktop_Companion::Tray_Activated);

    // Ends with this object: events after its end go nowhere.
    Told = Core.Subscribe([this](const Controller_Event& event) {
        if (event.Kind == Controller_Event_Kind::Machine)
            On_Event(event.Machine);
        else if (event.Kind == Controller_Event_Kind::State_Changed) {
            Log_State(event.State);
            Refresh();
        }
    });

    // Draws once before the icon is shown, so that it has a picture when it appears.
    Refresh();
    // Desktops without a tray: everything else works as before.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        Tray_Icon.show();
    // Progress and the time since the last reply change without events: a slow look is enough.
    Refresh_Timer.setInterval(Options.Refresh_Interval_Ms);
    connect(&Refresh_Timer, &QTimer::timeout, this, &Desktop_Companion::Refresh);
    Refresh_Timer.start();
}

Desktop_Companion::~Desktop_Companion() {
    // Comes first, so that no state change can open a new interval after the Stop below.
    Told.Cancel();
    // A clean end writes the interval under way.
    if (const auto ended = Intervals.Stop(QDateTime::currentDateTime()))
        State_Log.Write(*ended);
    Tray_Icon.hide();
}

void Desktop_Companion::On_Event(const Machine_Event& event) {
    // The switches decide only about the notification: the job log and push are given the event
    // even when its kind is switched off.
    Job_Log.Write(event);
    const QString ip = Options.Controller_IP ? Options.Controller_IP() : QString();
    const QString name = Options.Machine_Name ? Options.Machine_Name() : QString();
    if (Switch_State.Shows(event.Kind))
        if (const auto notification = Notification_For(event, name, ip))
            Sink->Show(*notification);
    if (Options.Push)
        Options.Push(event, name, ip);
    Refresh();
}

void Desktop_Companion::Log_State(const Controller_State& state) {
    const QDateTime now = QDateTime::currentDateTime();
    // Either call may hand back an interval that has just ended; only such an ended interval is
    // written, so an unchanged state adds no row.
    const auto ended =
        state.Watching ? Intervals.Observe(State_Observation_Of(state, now)) : Intervals.Stop(now);
    if (ended)
        State_Log.Write(*ended);
}

void Desktop_Companion::Refresh() {
    const Controller_State state = Core.State();
    const Tray_Look look = Tray_Look_For(state, Options.Machine_Name ? Options.Machine_Name() : QString());
    // Drawn forces the first drawing: a controller not being watched gives no state and ring 0,
    // which equals the default Shown, and the icon would otherwise never be set. Later, a change
    // in the job count alone replaces the tooltip but does not render the picture again.
    if (!Drawn || look.State != Shown.State || look.Ring_Percent != Shown.Ring_Percent)
        Tray_Icon.setIcon(QIcon(QPixmap::fromImage(Render_Tray_Picture(look.State, look.Ring_Percent))));
    if (!Drawn || look.Tooltip != Shown.Tooltip)
        Tray_Icon.setToolTip(look.Tooltip);
    Shown = look;
    Drawn = true;
    const QString health = state.Watching ? Link_Health_Text(state.Link) : QString();
    // Not watching gives an empty text, which clears a health text shown earlier. Without the
    // callback Shown_Health stays as it was.
    if (health != Shown_Health && Options.Show_Link_Health) {
        Shown_Health = health;
        Options.Show_Link_Health(health);
    }
}

void Desktop_Companion::Set_Switch(Event_Switch which, bool on) {
    // Ends the loop between menu and switch: setChecked below emits toggled, which calls back in
    // here, and by then the switch already has the new value. So Set must come before the loop
    // over the actions.
    if (Switch_State.Is_On(which) == on)
        return;
    Switch_State.Set(which, on);
    Save_Event_Switches(Options.Ini_Path, Switch_State);
    for (auto& [s, action] : Switch_Actions)
        if (s == which && action->isChecked() != on)
            action->setChecked(on);
}

void Desktop_Companion::Tray_Activated(QSystemTrayIcon::ActivationReason reason) {
    // Other reasons, such as the right click that opens the menu, do not raise the window.
    if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && Options.Show_Window)
        Options.Show_Window();
}

} // namespace talvo
