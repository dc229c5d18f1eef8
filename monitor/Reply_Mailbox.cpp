#include "monitor/Reply_Mailbox.h"

#include <array>
#include <utility>

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

namespace talvo {

namespace {
constexpr int Most_Bells_Per_Wake = 64;
} // namespace

Reply_Mailbox::Reply_Mailbox(std::function<void(const Controller_Reply&)> apply,
                             std::function<void()> after_batch)
    : Apply(std::move(apply)), After_Batch(std::move(after_batch)), Bell(std::make_unique<QUdpSocket>()) {
    // A loopback bell has no proxy: asking for the system's would start a lookup thread of its own.
    Bell->setProxy(QNetworkProxy::NoProxy);
    if (!Ringer.Bind("127.0.0.1", 0) || !Bell->bind(QHostAddress(QHostAddress::LocalHost), 0))
        return;
    Bell_Port = Bell->localPort();
    const uint16_t ringer_port = Ringer.Local_Port();
    QObject::connect(Bell.get(), &QUdpSocket::readyRead, [this, ringer_port] {
        // Only the ringer's bell counts, and a wake reads a bounded number: another program
        // flooding the port can neither make work per datagram nor hold up a tick.
        bool rung = false;
        for (int i = 0; i < Most_Bells_Per_Wake && Bell->hasPendingDatagrams(); ++i) {
            const QNetworkDatagram bell = Bell->receiveDatagram(1);
            rung = rung || (bell.senderPort() == ringer_port && bell.senderAddress().isLoopback());
        }
        if (rung)
            Drain();
    });
}

Reply_Mailbox::~Reply_Mailbox() = default;

void Reply_Mailbox::Post(Controller_Reply reply) {
    {
        std::lock_guard lock(Guard);
        if (Waiting.size() >= Capacity) {
            Waiting.pop_front();
            ++Lost;
        }
        Waiting.push_back(std::move(reply));
        // One bell until the owner's thread has drained: a flood makes bigger batches.
        if (Bell_Port != 0 && !std::exchange(Rung, true)) {
            static constexpr std::array<uint8_t, 1> Ring{1};
            // A bell the system did not take leaves the replies to the next tick.
            Ringer.Send_To(Ring, "127.0.0.1", Bell_Port);
        }
    }
}

uint64_t Reply_Mailbox::Dropped() const {
    std::lock_guard lock(Guard);
    return Lost;
}

void Reply_Mailbox::Drain() {
    std::deque<Controller_Reply> taken;
    {
        std::lock_guard lock(Guard);
        taken.swap(Waiting);
        Rung = false;
    }
    for (const Controller_Reply& reply : taken)
        Apply(reply);
    if (!taken.empty() && After_Batch)
        After_Batch();
}

} // namespace talvo
