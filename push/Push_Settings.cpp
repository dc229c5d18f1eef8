/*
 * Reads the push settings from an ini file and checks them into targets ready for a sender.
 * Load_Push_Settings() only collects the values and refuses an unknown format; Make_Push_Plan()
 * then reads the token and CA files, builds the Authorization value and tests each address against
 * it. Both report through an error text, and the first problem found ends the plan as a whole, so
 * no target is used while another is wrong. The rule on clear text needs the token, which is why
 * the token is settled before the addresses are looked at.
 */
#include "push/Push_Settings.h"

#include <algorithm>

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>

namespace talvo::push {

namespace {

const QString Group = QStringLiteral("Push");

// Only the name localhost and literal addresses count. Another name is not looked up: it gives a
// null address and is taken as remote, even if it would resolve to this computer.
bool Is_Loopback_Host(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A query parameter named like a secret: access_token, apikey, auth, sig, password...
bool Has_Secret_Parameter(const QUrl& url) {
    // The words match anywhere in a name and in either case, so "X-Api-Key" is caught by "key".
    static const QRegularExpression secret(
        QStringLiteral("token|auth|key|secret|pass|pwd|sig|credential|session"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList pairs = url.query(QUrl::FullyDecoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    return std::any_of(pairs.begin(), pairs.end(), [](const QString& pair) {
        // Only the part before the first "=" is tested: "token=a" matches, "a=token" does not.
        return secret.match(pair.section(QLatin1Char('='), 0, 0)).hasMatch();
    });
}

// An empty result means no token and is valid; nullopt means a token that cannot be used. Trimming
// drops the line end that a token file usually has, while a line break inside the token is
// refused. As only 0x20 to 0x7e pass, toLatin1() loses nothing. "abc" becomes "Bearer abc", and
// "Basic abc" stays as it is.
std::optional<QByteArray> Authorization_From(const QString& text, QString& error) {
    const QString token = text.trimmed();
    if (token.isEmpty())
        return QByteArray();
    for (const QChar c : token)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            error =
                QStringLiteral("the push token holds more than one line or characters a header cannot carry");
            return std::nullopt;
        }
    // A bare token is a bearer token (ntfy's access tokens); with a space it is the whole value.
    return token.contains(QLatin1Char(' ')) ? token.toLatin1() : "Bearer " + token.toLatin1();
}

} // namespace

Push_Settings Load_Push_Settings(const QString& ini_path, QString& error) {
    Push_Settings s;
    QSettings ini(ini_path, QSettings::IniFormat);
    ini.beginGroup(Group);
    // A missing key ends as one empty string, which the split drops: no targets, so push is off.
    const QVariant targets = ini.value(QStringLiteral("Targets"));
    // QSettings reads "a, b" as a list and "a" as a string.
    for (const QString& t :
         targets.toStringList().isEmpty() ? QStringList{targets.toString()} : targets.toStringList())
        for (const QString& part : t.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts))
            s.Targets << part;
    const QString format = ini.value(QStringLiteral("Format"), QStringLiteral("json")).toString();
    if (const auto f = Parse_Format(format))
        s.Format = *f;
    else
        error = QStringLiteral("[Push] Format: '%1' is neither json nor ntfy").arg(format);
    // A token may hold commas, which QSettings reads as a list.
    const QVariant token = ini.value(QStringLiteral("Token"));
    s.Token = token.userType() == QMetaType::QStringList ? token.toStringList().join(QLatin1Char(','))
                                                         : token.toString();
    s.Token_File = ini.value(QStringLiteral("Token_File")).toString();
    s.Ca_File = ini.value(QStringLiteral("CA_File")).toString();
    // A switch missing from the file counts as on.
    for (const Event_Switch e : All_Event_Switches)
        s.Events.Set(e, ini.value(Switch_Key(e), true).toBool());
    // error is not cleared in this function, so the caller must pass it empty: an old text would
    // empty the targets here.
    if (!error.isEmpty())
        s.Targets.clear();
    return s;
}

std::optional<Push_Plan> Make_Push_Plan(const Push_Settings& settings, QString& error) {
    Push_Plan plan;
    plan.Events = settings.Events;
    QString token = settings.Token;
    // Token wins: the file is not even opened when both are given.
    if (token.isEmpty() && !settings.Token_File.isEmpty()) {
        QFile file(settings.Token_File);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the push token file %1: %2")
                        .arg(settings.Token_File, file.errorString());
            return std::nullopt;
        }
        // Bytes that are not UTF-8 become replacement characters, which Authorization_From()
        // refuses.
        token = QString::fromUtf8(file.read(64 * 1024));
        if (token.trimmed().isEmpty()) {
            error = QStringLiteral("the push token file %1 is empty").arg(settings.Token_File);
            return std::nullopt;
        }
    }
    const auto authorization = Authorization_From(token, error);
    if (!authorization)
        return std::nullopt;
    QList<QSslCertificate> cas;
    if (!settings.Ca_File.isEmpty()) {
        // Tested apart from the reading, since fromPath() gives an empty list for a missing file
        // and for one without certificates alike.
        if (!QFile::exists(settings.Ca_File)) {
            error = QStringLiteral("the push CA file %1 does not exist").arg(settings.Ca_File);
            return std::nullopt;
        }
        cas = QSslCertificate::fromPath(settings.Ca_File, QSsl::Pem);
        if (cas.isEmpty()) {
            error = QStringLiteral("the push CA file %1 holds no PEM certificate").arg(settings.Ca_File);
            return std::nullopt;
        }
    }
    for (const QString& text : settings.Targets) {
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            // Target_Text() keeps a password or query in the faulty address out of the message.
            error = QStringLiteral("push target '%1' is not an http:// or https:// address")
                        .arg(Target_Text(QUrl(text)));
            return std::nullopt;
        }
        // A token travels in clear text only to this computer: in a header, in the address's user
        // information, or in a query parameter named like one.
        const bool clear_text = scheme == QLatin1String("http") && !Is_Loopback_Host(url.host());
        if (clear_text && !authorization->isEmpty()) {
            error =
                QStringLiteral("push target %1: a token is sent only over https://").arg(Target_Text(url));
            return std::nullopt;
        }
        // This holds without a push token as well, because the address itself can carry the
        // secret.
        if (clear_text && (!url.userInfo().isEmpty() || Has_Secret_Parameter(url))) {
            error = QStringLiteral("push target %1: a user name, password or token in the address is sent "
                                   "only over https://; give it as the push token instead")
                        .arg(Target_Text(url));
            return std::nullopt;
        }
        Target_Options t;
        t.Url = url;
        t.Format = settings.Format;
        t.Authorization = *authorization;
        t.Extra_Cas = cas;
        plan.Targets.push_back(std::move(t));
    }
    return plan;
}

} // namespace talvo::push
