#pragma once
// The options that several commands share, declared once per group, and the value rules every
// command uses (addresses, files, choices, brokers, topic prefixes).

#include <array>
#include <cstdint>
#include <string>

#include "cli/Command_Options.h"
#include "cli/Option_Table.h"

namespace talvo {
class Controller;
}

namespace talvo::cli {

std::vector<Option<Mqtt_Options>> Mqtt_Group();
std::vector<Option<Http_Options>> Http_Group();
std::vector<Option<Push_Options>> Push_Group();
std::vector<Option<Log_Options>> Log_Group();
// "06:00-14:00" (as `talvo report --shift` and `--http`'s --shift take it); false when it is not.
bool Parse_Shift(const QString& text, Shift& shift);
// --shift HH:MM-HH:MM, repeated, each added to the shifts shifts_of gives.
template <class T> Option<T> Shift_Option(const char* help, std::vector<Shift>& (*shifts_of)(T&)) {
    return {{QStringLiteral("--shift"),
             QStringLiteral("HH:MM-HH:MM"),
             QString::fromUtf8(help),
             Arity::Values,
             {}},
            [shifts_of](T& o, const QString& value) {
                Shift shift;
                if (!Parse_Shift(value, shift))
                    return QStringLiteral("--shift: '%1' is not HH:MM-HH:MM").arg(value);
                shifts_of(o).push_back(shift);
                return QString();
            }};
}
// What the group's options say together; "" when fine.
QString Check_Http(const Http_Options& http, const Given_Options& given);
QString Check_Push(const Push_Options& push, const Given_Options& given);

// A flag that sets member.
template <class T> Option<T> Flag(const char* name, const char* help, bool T::*member) {
    return {{QLatin1String(name), {}, QString::fromUtf8(help), Arity::Flag, {}},
            [member](T& o, const QString&) {
                o.*member = true;
                return QString();
            }};
}

// --name FILE into member; an empty name is refused.
QString Needs_File(const QString& option, const QString& value);
template <class T> Option<T> File_Option(const char* name, const char* help, QString T::*member) {
    return {{QLatin1String(name), QStringLiteral("FILE"), QString::fromUtf8(help), Arity::Value, {}},
            [member, name](T& o, const QString& value) {
                o.*member = value;
                return Needs_File(QLatin1String(name), value);
            }};
}

// value among choices: its index, or -1 and error "--format: 'pdf' is not text, csv, json or html".
int Choice(const QString& option, const QString& value, const QStringList& choices, QString& error);
// The MQTT broker's HOST or HOST:PORT; the usage error or "".
QString Broker_Error(const QString& option, const QString& value);
QString Topic_Prefix_Error(const QString& option, const QString& value);

// "192.168.4.1" → four octets; false for anything that is not a usable controller address.
bool Parse_Controller_Address(const std::string& text, std::array<uint8_t, 4>& octets);
// Aims a headless controller at an address already checked.
void Aim_At_Address(Controller& controller, const std::string& address);
// The operands of a command that takes none: the first is an error.
template <class T> std::function<QString(T&, const QStringList&)> No_Operands(const char* command) {
    return [command](T&, const QStringList& operands) {
        return operands.isEmpty() ? QString()
                                  : QStringLiteral("%1: unexpected argument '%2'")
                                        .arg(QLatin1String(command), operands.first());
    };
}

// The one controller's address of status, tools and reset (and send's first operand).
QString One_Address(const QString& command, const QStringList& operands, qsizetype wanted,
                    std::string& address);

} // namespace talvo::cli
