/*
 * Posts the queued messages of one HTTP(S) target, driven by the event loop. Send() adds a message
 * to the queue Waiting and calls Try(), which posts what is due or else sets Next_Try for later. A
 * try ends in Finished(), also when Give_Up() cuts it short; there the queue hears Sent() or
 * Failed(), and Try() runs again for the next message. Out names the reply that counts, and the
 * result of another one is ignored. Down holds the last outcome, so that only a change between
 * working and failing is told.
 */
#include "push/Push_Sender.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>

namespace talvo::push {

namespace {

// A receiver's text as a line may carry it: no control or direction characters (no escape
// sequence reaches a terminal or log), and no longer than a line.
QString Printable(const QString& text) {
    // Cut before the loop, so a huge text costs no more than 200 checks. Characters are replaced
    // one for one, which keeps the length.
    QString out = text.left(200);
    for (QChar& c : out)
        if (!c.isPrint())
            c = QChar::ReplacementCharacter;
    return out;
}

} // namespace

QString Target_Text(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Waiting takes its limits from the member Options, because the parameter has been moved from by
// then. Options must stay declared before Waiting.
Push_Sender::Push_Sender(QNetworkAccessManager& network, Target_Options options, Say say)
    : Network(network), Options(std::move(options)), Tell(std::move(say)), Waiting(Options.Limits) {
    Next_Try.setSingleShot(true);
    connect(&Next_Try, &QTimer::timeout, this, &Push_Sender::Try);
    Attempt_Timer.setSingleShot(true);
    connect(&Attempt_Timer, &QTimer::timeout, this, [this] {
        Give_Up(QStringLiteral("no whole answer within %1 s")
                    .arg(static_cast<double>(Options.Attempt_Time.count()) / 1000.0));
    });
}

Push_Sender::~Push_Sender() {
    if (Out) {
        // Disconnected before the abort: abort() emits finished() at once, and Finished() would
        // post the next message from an object being destroyed.
        Out->disconnect(this);
        Out->abort();
        Out->deleteLater();
    }
}

void Push_Sender::Send(Push_Message message) {
    Waiting.Add(std::move(message), Push_Clock::now());
    Try();
}

// Nothing here looks at Out: having one message out at a time rests on Take_Due() giving none
// until Sent() or Failed() has closed the last one.
void Push_Sender::Try() {
    const Push_Message* m = Waiting.Take_Due(Push_Clock::now());
    if (!m) {
        Plan_Next();
        return;
    }
    QNetworkRequest request(Options.Url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, m->Content_Type);
    for (const auto& [name, value] : m->Headers)
        request.setRawHeader(name, value);
    if (!Options.Authorization.isEmpty())
        request.setRawHeader("Authorization", Options.Authorization);
    // A redirect would carry the token elsewhere: the answer counts as it is.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // This limit is for silence and starts afresh whenever bytes move; Attempt_Timer bounds the
    // whole try. With the defaults, an answer trickling in every 20 s passes this limit and is cut
    // off after 60 s.
    request.setTransferTimeout(static_cast<int>(Options.Answer_Time.count()));
    if (Options.Url.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!Options.Extra_Cas.isEmpty())
            tls.addCaCertificates(Options.Extra_Cas);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = Network.post(request, m->Body);
    Out = reply;
    Answer_Bytes = 0;
    Given_Up_Why.clear();
    Attempt_Timer.start(Options.Attempt_Time);
    // Both handlers carry their own reply, so that a late signal can be told from one of the reply
    // in Out.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { Read_Answer(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
}

void Push_Sender::Read_Answer(QNetworkReply* reply) {
    if (reply != Out)
        return;
    // Nothing of the answer but its status is used: read and let go, counting.
    Answer_Bytes += reply->skip(reply->bytesAvailable());
    // With the default of 65536 bytes, an answer of exactly 64 KB passes and one more byte ends
    // the try. It then counts as failed, even if the status was 200.
    if (Answer_Bytes > Options.Answer_Limit)
        Give_Up(QStringLiteral("its answer is longer than %1 KB").arg(Options.Answer_Limit / 1024));
}

void Push_Sender::Give_Up(const QString& why) {
    if (!Out)
        return;
    // Set before the abort, because Finished() runs inside abort() and reads it through
    // Failure_Text(). By the time abort() returns, the next message may already be out, so nothing
    // may follow it here.
    Given_Up_Why = why;
    Out->abort(); // finishes it, now
}

QString Push_Sender::Failure_Text(QNetworkReply* reply) const {
    if (!Given_Up_Why.isEmpty())
        return Given_Up_Why;
    // A status can be known although the answer never ended. After a cancel or timeout the status
    // is therefore passed over and the time limit is named instead.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && reply->error() != QNetworkReply::OperationCanceledError &&
        reply->error() != QNetworkReply::TimeoutError) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return QStringLiteral("the server answered %1 %2").arg(status).arg(Printable(reason)).trimmed();
    }
    switch (reply->error()) {
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("its certificate is not trusted or not valid (%1)").arg(reply->errorString());
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("no answer within %1 s")
            .arg(static_cast<double>(Options.Answer_Time.count()) / 1000.0);
    default:
        // Qt's texts for network errors may name the whole address: said without it.
        return Printable(reply->errorString().replace(Options.Url.toString(), Target_Text(Options.Url)));
    }
}

void Push_Sender::Finished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != Out)
        return;
    Out = nullptr;
    Attempt_Timer.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Redirects are not followed, so a 302 can end without a network error: the status has to be
    // checked too.
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    const QString where = Target_Text(Options.Url);
    if (ok) {
        Waiting.Sent();
        ++Sent_Count;
        if (Down) {
            Down = false;
            // Both counts run since the start. With 12 dropped in all and 5 already told, the line
            // says 7.
            const std::uint64_t dropped = Waiting.Dropped_Full() + Waiting.Dropped_Old();
            QString line = QStringLiteral("push to %1: sending again").arg(where);
            if (dropped > Dropped_Reported)
                line += QStringLiteral(" (%1 messages dropped meanwhile)").arg(dropped - Dropped_Reported);
            Dropped_Reported = dropped;
            Tell(line);
        }
    } else {
        Waiting.Failed(Push_Clock::now());
        if (!Down) {
            Down = true;
            const auto minutes =
                std::chrono::duration_cast<std::chrono::minutes>(Options.Limits.Give_Up_After).count();
            Tell(QStringLiteral("push to %1: cannot send: %2; trying again for up to %3 minutes per message")
                     .arg(where, Failure_Text(reply))
                     .arg(minutes));
        }
    }
    Try();
}

void Push_Sender::Plan_Next() {
    const auto due = Waiting.Next_Due();
    if (!due) {
        Next_Try.stop();
        return;
    }
    // A due time already past gives a negative wait, raised to 0 below: the timer then fires on
    // the next turn of the event loop.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Push_Clock::now());
    Next_Try.start(std::max<int>(0, static_cast<int>(wait.count())));
}

} // namespace talvo::push
