/*
 * Wires one controller's link, decoder, session, transfer and monitor together and condenses their
 * state into one record for publishing. Start opens the link through the session; from then on the
 * view's two timers drive the poll tick and the watchdog, which pass their outcome to On_Tick and
 * On_Link_Lost. State reads the status record that the decoder fills and the view's captions, and
 * trusts them only while the connection has drawn a status reply.
 */
#include "cli/Controller_Stack.h"

#include <QStringList>

#include "monitor/Display_Text.h"

namespace talvo::cli {

bool Parse_Controller_Address(const std::string& text, std::array<uint8_t, 4>& octets) {
    if (!Is_IPv4_Text(text))
        return false;
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = parts[i].toUInt(&ok);
        if (!ok || value > 255)
            return false;
        octets[static_cast<std::size_t>(i)] = static_cast<uint8_t>(value);
    }
    // Neither "any address" nor the limited broadcast is one controller.
    const bool any = octets == std::array<uint8_t, 4>{0, 0, 0, 0};
    const bool broadcast = octets == std::array<uint8_t, 4>{255, 255, 255, 255};
    return !any && !broadcast;
}

Controller_Stack::Controller_Stack(const std::string& address, Link_Timing timing)
    // The settings record lives in memory only: the command-line program writes no settings file.
    : Settings(QString()), Controller_Link(timing) {
    std::array<uint8_t, 4> octets{};
    Parse_Controller_Address(address, octets);
    Settings.Settings.Set_My_TALVO_Network(false);
    Settings.Settings.Set_IP_Address(octets);
    // Read back from the settings, so it must follow the two setters above.
    Controller_Address_Text = Controller_Address(Settings.Settings);
    Tools_Fetch.Attach(Decoder);
    Decoder.Health = &Health;
    Controller_Session.Events = &Events;
    Controller_Session.Health = &Health;
    Controller_Session.Attach_View(&View);
    QObject::connect(&View.Poll_Timer, &QTimer::timeout, [this] { Poll_Timer_Tick(); });
    QObject::connect(&View.Watchdog_Timer, &QTimer::timeout, [this] { Watchdog_Tick(); });
}

Controller_Stack::~Controller_Stack() {
    Transfers.Stop_Transfer();
    Stop();
    // View is declared after the session and so is destroyed before it; detaching keeps the
    // session from holding a pointer to a dead view.
    Controller_Session.Attach_View(nullptr);
}

void Controller_Stack::Start() {
    Controller_Session.Start_Link();
}

void Controller_Stack::Stop() {
    Controller_Session.Stop_Link();
    View.Poll_Timer.stop();
    View.Watchdog_Timer.stop();
}

void Controller_Stack::Poll_Timer_Tick() {
    // Taken before the tick, so a reply decoded while it runs is not counted as already drawn.
    const int before = Replies.Status_Replies();
    Monitor.tmr_Get_TALVO_InfoTimer();
    Transfers.Show_File_Size();
    if (On_Tick)
        On_Tick(before);
}

void Controller_Stack::Watchdog_Tick() {
    // Comparing before and after reports only the fall from connected to not connected; a time-out
    // while still connecting stays silent.
    const bool connected = View.Connected();
    Controller_Session.tmr_Connection_TimeoutTimer();
    if (connected && !View.Connected() && On_Link_Lost)
        On_Link_Lost();
}

publish::Controller_State Controller_Stack::State() const {
    const TALVO_Status_Structure& s = Controller_Status;
    publish::Controller_State out;
    out.Address = Controller_Address_Text;
    // Online again only once a status reply of this connection is drawn.
    out.Online = View.Connected() && Monitor.Status_Shown();
    out.Identified = s.Tool_Count.load() != 0;
    out.Is_K5_Model = s.Is_K5_Model;
    out.Serial_Number = s.Serial_Number;
    out.Software = Controller_Text(s.Software_Version.Get());
    out.Core_Version = s.Core_Version;
    const QString caption = View.Caption(Main_Control::lbl_Machine_Status);
    out.State_Text = caption;
    const uint8_t alarm = s.Alarm_Code;
    // Read once, so Alarm_Code and the Kind chosen below agree even if the record changes
    // meanwhile. Kind goes by precedence: not online, then alarm, then tool change, then machining
    // or stopped.
    out.Alarm_Code = alarm;
    out.Tool_Change_Pending = s.Tool_Change_Pending;
    const bool machining = s.Machine_State == Machining;
    if (!out.Online) {
        // Until a status reply is drawn the record holds zeros or the last connection's values.
        out.Kind = publish::Machine_Kind::Connecting;
        out.State_Text = QStringLiteral("Connecting...");
    } else if (alarm != No_Alarm)
        out.Kind = publish::Machine_Kind::Alarm;
    else if (s.Tool_Change_Shown)
        out.Kind = publish::Machine_Kind::Tool_Change;
    else
        out.Kind = machining ? publish::Machine_Kind::Machining : publish::Machine_Kind::Stopped;
    out.Progress = s.Job_Progress;
    // Follows the machine state and not Kind, so a machining controller with an alarm still
    // reports its file.
    if (machining)
        out.Running_File = Controller_Text(s.Running_File_Name.Get());
    out.Job_Time = s.Job_Time;
    out.Jobs = s.Job_Count;
    out.Link = Health.Figures(std::chrono::steady_clock::now());
    return out;
}

} // namespace talvo::cli
