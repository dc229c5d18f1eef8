/*
 * Turns a machine event into the message a push target receives, and reads or writes the list that
 * selects events. Message_For takes its texts from Notification_For and lays them out either as
 * one JSON object or as a plain body with ntfy headers; Event_Name supplies the same event word to
 * both forms. Parse_Event_List and Event_List_Text are counterparts that share the keys from
 * Switch_Key. No state is kept between calls, so the order of calls doesn't matter.
 */
#include "push/Push_Message.h"

#include <QJsonDocument>
#include <QStringList>

#include "monitor/Notification_Text.h"

namespace talvo::push {

namespace {

// A header value on one line, and readable by any server: non-ASCII text in RFC 2047 form,
// which ntfy decodes.
QByteArray Header_Value(const QString& text) {
    // Line breaks become spaces first, because one inside a value would end the header early.
    // Doing it before the ASCII check also keeps a plain two-line text out of the encoded form.
    // For example, "Jöb" fails the check and becomes "=?UTF-8?B?SsO2Yg==?=".
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    bool ascii = true;
    for (const QChar c : line)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            ascii = false;
    if (ascii)
        return line.toLatin1();
    return "=?UTF-8?B?" + line.toUtf8().toBase64() + "?=";
}

// Converting to UTC first makes the text end in "Z", so receivers need not know the sender's zone:
// 14:30:00.250 at +02:00 gives 12:30:00.250Z.
QString Utc_Text(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

std::optional<Push_Format> Parse_Format(const QString& text) {
    if (text.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        return Push_Format::Json;
    if (text.compare(QLatin1String("ntfy"), Qt::CaseInsensitive) == 0)
        return Push_Format::Ntfy;
    return std::nullopt;
}

QString Event_Name(Event_Kind kind) {
    switch (kind) {
    case Event_Kind::Job_Finished:
        return QStringLiteral("job_finished");
    case Event_Kind::Alarm_Raised:
        return QStringLiteral("alarm_raised");
    case Event_Kind::Alarm_Cleared:
        return QStringLiteral("alarm_cleared");
    case Event_Kind::Tool_Change:
        return QStringLiteral("tool_change");
    case Event_Kind::Link_Lost:
        return QStringLiteral("link_lost");
    case Event_Kind::Link_Back:
        return QStringLiteral("link_back");
    case Event_Kind::Transfer_Ended:
        return QStringLiteral("transfer_ended");
    case Event_Kind::Job_Count_Reset:
        return QStringLiteral("job_count_reset");
    case Event_Kind::Job_Count_Set:
        return QStringLiteral("job_count_set");
    }
    // Reached only by a value outside the cases above; the name is then a null string.
    return {};
}

std::optional<Push_Message> Message_For(const Machine_Event& event, const Event_Context& context,
                                        Push_Format format) {
    const auto note = Notification_For(event, context.Machine, context.Address);
    if (!note)
        return std::nullopt;
    Push_Message m;
    if (format == Push_Format::Json) {
        QJsonObject o;
        o.insert(QStringLiteral("event"), Event_Name(event.Kind));
        o.insert(QStringLiteral("machine"), context.Machine);
        // An unknown controller or state is sent as null, so the key is present in every object.
        o.insert(QStringLiteral("controller"),
                 event.Controller.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(event.Controller));
        o.insert(QStringLiteral("address"), context.Address);
        o.insert(QStringLiteral("title"), note->Summary);
        o.insert(QStringLiteral("text"), note->Body);
        o.insert(QStringLiteral("urgent"), note->Critical);
        o.insert(QStringLiteral("time"), Utc_Text(event.Time));
        o.insert(QStringLiteral("state"),
                 context.State.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(context.State));
        m.Body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        m.Content_Type = "application/json";
        return m;
    }
    m.Body = note->Body.toUtf8();
    m.Content_Type = "text/plain; charset=utf-8";
    m.Headers.emplace_back("Title", Header_Value(note->Summary));
    // Alarms and a lost link are urgent in the notification too.
    m.Headers.emplace_back("Priority", note->Critical ? "high" : "default");
    // The tags travel as one comma-separated header; a critical alarm gives
    // "warning,talvo,alarm_raised".
    QStringList tags{QStringLiteral("talvo"), Event_Name(event.Kind)};
    if (note->Critical)
        tags.prepend(QStringLiteral("warning"));
    m.Headers.emplace_back("Tags", Header_Value(tags.join(QLatin1Char(','))));
    return m;
}

std::optional<Event_Switches> Parse_Event_List(const QString& list, QString& error) {
    Event_Switches switches;
    const QString trimmed = list.trimmed();
    // "all" returns a default-constructed Event_Switches, so that type's defaults decide what it
    // covers.
    if (trimmed.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return switches;
    // Cleared first, so that only the kinds named in the list end up on.
    for (const Event_Switch s : All_Event_Switches)
        switches.Set(s, false);
    const QStringList words = trimmed.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // An empty list or one of bare commas is refused, with the text as given in error.
    if (words.isEmpty()) {
        error = list;
        return std::nullopt;
    }
    for (const QString& raw : words) {
        const QString word = raw.trimmed();
        bool known = false;
        for (const Event_Switch s : All_Event_Switches)
            if (word.compare(Switch_Key(s), Qt::CaseInsensitive) == 0) {
                switches.Set(s, true);
                known = true;
            }
        if (!known) {
            // One unknown word rejects the whole list, even when earlier words were valid.
            error = word;
            return std::nullopt;
        }
    }
    return switches;
}

// Lower-case keys read back through Parse_Event_List, which ignores case. With every switch off
// the result is empty, which that function refuses.
QString Event_List_Text(const Event_Switches& switches) {
    QStringList words;
    for (const Event_Switch s : All_Event_Switches)
        if (switches.Is_On(s))
            words << Switch_Key(s).toLower();
    return words.join(QLatin1Char(','));
}

} // namespace talvo::push
