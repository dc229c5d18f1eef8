#pragma once
// Tells the operator without being watched, for one controller: a notification per machine event
// (switchable per kind), the job log, and the tray icon with the state at a glance. A reader of
// the controller's events and state; the window is reached only through the callbacks its owner
// gives.

#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include "controller/Controller.h"
#include "desktop/Notifier.h"
#include "desktop/Tray_Picture.h"
#include "monitor/Event_Switches.h"
#include "monitor/Job_Log.h"
#include "monitor/Link_Health.h"
#include "monitor/Machine_Events.h"
#include "monitor/State_Log.h"

namespace talvo {

struct Desktop_Options {
    QString Job_Log_Path;   // TALVO_Jobs.csv in the working folder
    QString State_Log_Path; // TALVO_States.csv beside it
    QString Ini_Path;       // TALVO_Link.ini beside the settings file
    // The notification service's bus; empty: the session bus. Not used where D-Bus is not the
    // platform's way (the tray balloon is).
    QString Notification_Bus;
    std::function<QString()> Machine_Name;                // as the window shows it
    std::function<QString()> Controller_IP;               // the address the link aims at
    std::function<void()> Show_Window;                    // shows and raises the window of the current view
    std::function<void()> Quit;                           // ends the program like the close image
    std::function<void(const QString&)> Show_Message;     // the message popup
    std::function<bool()> Message_Showing;                // the popup holds a message not yet read
    std::function<void(const QString&)> Show_Link_Health; // the machine-state label's tooltip
    // Push, which the program wires: started where the tray menu is built (its popup follows a
    // log's), it gives the menu's word on it; then it is told each event with the machine's name
    // and address. Without Start_Push the menu has no push entry.
    std::function<QString()> Start_Push;
    std::function<void(const Machine_Event&, const QString& machine, const QString& address)> Push;
    int Refresh_Interval_Ms = 1000;
};

class Desktop_Companion : public QObject {
    Q_OBJECT
  public:
    Desktop_Companion(Controller& controller, Desktop_Options options);
    ~Desktop_Companion() override;

    // Redraws the tray and the tooltips when what they show has changed.
    void Refresh();

    const Event_Switches& Switches() const { return Switch_State; }
    // Sets a switch, as its menu entry does, and stores it in the ini file.
    void Set_Switch(Event_Switch which, bool on);

    QSystemTrayIcon& Tray() { return Tray_Icon; }
    QMenu& Tray_Menu() { return Menu; }
    const Tray_Look& Look() const { return Shown; }

  private:
    void On_Event(const Machine_Event& event);
    // The state log's interval tracking: a taken-down link is not "offline", it ends the interval.
    void Log_State(const Controller_State& state);
    void Tray_Activated(QSystemTrayIcon::ActivationReason reason);

    Controller& Core;
    Desktop_Options Options;
    Event_Switches Switch_State;
    Job_Log_Writer Job_Log;
    State_Intervals Intervals;
    State_Log_Writer State_Log;
    QSystemTrayIcon Tray_Icon;
    QMenu Menu;
    std::vector<std::pair<Event_Switch, QAction*>> Switch_Actions;
    std::unique_ptr<Notifier> Sink;
    QTimer Refresh_Timer;
    Tray_Look Shown;
    bool Drawn = false;
    QString Shown_Health;
    Controller_Subscription Told;
};

} // namespace talvo
