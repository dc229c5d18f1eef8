/*
 * Ties each kind of machine event to the operator's switch that governs it, and keeps the switches
 * in an ini file. Loading and saving walk the same list of switches and take the keys from the
 * same function inside the same group, so each finds what the other wrote. The group and key
 * strings are therefore a stored format: renaming one makes a saved "off" read as on again.
 */
#include "monitor/Event_Switches.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace talvo {

namespace {
const QString Group = QStringLiteral("Notifications");
}

std::optional<Event_Switch> Switch_For(Event_Kind kind) {
    switch (kind) {
    case Event_Kind::Job_Finished:
        return Event_Switch::Job_Finished;
    case Event_Kind::Alarm_Raised:
    case Event_Kind::Alarm_Cleared:
        return Event_Switch::Alarm;
    case Event_Kind::Tool_Change:
        return Event_Switch::Tool_Change;
    case Event_Kind::Link_Lost:
    case Event_Kind::Link_Back:
        return Event_Switch::Link;
    case Event_Kind::Transfer_Ended:
        return Event_Switch::Transfer;
    case Event_Kind::Job_Count_Reset:
    case Event_Kind::Job_Count_Set:
        break;
    }
    // The two counter events leave the switch statement and end here, so Shows is false for them
    // whatever the operator has turned on.
    return std::nullopt;
}

QString Switch_Key(Event_Switch s) {
    switch (s) {
    case Event_Switch::Job_Finished:
        return QStringLiteral("Job_Finished");
    case Event_Switch::Alarm:
        return QStringLiteral("Alarm");
    case Event_Switch::Tool_Change:
        return QStringLiteral("Tool_Change");
    case Event_Switch::Link:
        return QStringLiteral("Link");
    case Event_Switch::Transfer:
        return QStringLiteral("Transfer");
    }
    return {};
}

QString Switch_Label(Event_Switch s) {
    switch (s) {
    case Event_Switch::Job_Finished:
        return QStringLiteral("Notify: job finished");
    case Event_Switch::Alarm:
        return QStringLiteral("Notify: alarms");
    case Event_Switch::Tool_Change:
        return QStringLiteral("Notify: tool change");
    case Event_Switch::Link:
        return QStringLiteral("Notify: link lost and back");
    case Event_Switch::Transfer:
        return QStringLiteral("Notify: file transfer ended");
    }
    return {};
}

// Only the folder of the settings path counts: "/data/a.bin" gives the ini file in "/data". A
// relative path is resolved against the current directory.
QString Ini_Path_Beside(const QString& settings_path) {
    return QFileInfo(settings_path).absoluteDir().filePath(QString::fromLatin1(Ini_File_Name));
}

bool Event_Switches::Shows(Event_Kind kind) const {
    const auto s = Switch_For(kind);
    return s && Is_On(*s);
}

Event_Switches Load_Event_Switches(const QString& ini_path) {
    Event_Switches switches;
    QSettings ini(ini_path, QSettings::IniFormat);
    ini.beginGroup(Group);
    // The default applies key by key, so a file holding only some keys leaves the other switches
    // on. Qt reads a text as false only when it is empty, "0" or "false"; a hand-written "off"
    // counts as on.
    for (const Event_Switch s : All_Event_Switches)
        switches.Set(s, ini.value(Switch_Key(s), true).toBool());
    return switches;
}

bool Save_Event_Switches(const QString& ini_path, const Event_Switches& switches) {
    QSettings ini(ini_path, QSettings::IniFormat);
    ini.beginGroup(Group);
    for (const Event_Switch s : All_Event_Switches)
        ini.setValue(Switch_Key(s), switches.Is_On(s));
    ini.endGroup();
    // setValue only changes values in memory. The status is asked after sync, because a failed
    // write shows up there and not earlier.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace talvo
