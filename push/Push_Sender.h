#pragma once
// Sends one target's messages over HTTP(S) without ever waiting for it: the network access
// manager works on this thread's event loop, a message is out at a time, and failures wait in
// the queue for their next try. One line when the target stops taking messages, one when it
// takes them again. Certificates are always verified; a target may add its own CAs.

#include <chrono>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include "push/Push_Message.h"
#include "push/Push_Queue.h"

class QNetworkReply;

namespace talvo::push {

struct Target_Options {
    QUrl Url;
    Push_Format Format = Push_Format::Json;
    QByteArray Authorization; // the header's whole value; empty: none. Never said anywhere.
    QList<QSslCertificate> Extra_Cas;
    Queue_Limits Limits;
    // An answer that takes longer counts as a failure. Longer than a slow receiver takes, so
    // that a message it got is not sent again.
    std::chrono::milliseconds Answer_Time = std::chrono::seconds(30);
    // A whole attempt, however steadily the answer trickles in, and the most of an answer read:
    // a receiver that never stops answering must not hold the sender or fill its memory.
    std::chrono::milliseconds Attempt_Time = std::chrono::seconds(60);
    qint64 Answer_Limit = 64 * 1024;
};

// The address as lines name it: no user name or password, no query.
QString Target_Text(const QUrl& url);

class Push_Sender : public QObject {
    Q_OBJECT
  public:
    using Say = std::function<void(const QString&)>;
    Push_Sender(QNetworkAccessManager& network, Target_Options options, Say say);
    ~Push_Sender() override;

    void Send(Push_Message message);

    const Push_Queue& Queue() const { return Waiting; }
    const QUrl& Url() const { return Options.Url; }
    // Messages received by the target since the start.
    std::uint64_t Delivered() const { return Sent_Count; }

  private:
    void Try();
    void Finished(QNetworkReply* reply);
    void Plan_Next();
    void Read_Answer(QNetworkReply* reply);
    void Give_Up(const QString& why);
    QString Failure_Text(QNetworkReply* reply) const;

    QNetworkAccessManager& Network;
    Target_Options Options;
    Say Tell;
    Push_Queue Waiting;
    QTimer Next_Try;
    QTimer Attempt_Timer;
    QPointer<QNetworkReply> Out;
    qint64 Answer_Bytes = 0;
    QString Given_Up_Why; // why the attempt out was cut short by us
    bool Down = false;
    std::uint64_t Sent_Count = 0;
    std::uint64_t Dropped_Reported = 0;
};

} // namespace talvo::push
