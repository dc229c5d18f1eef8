/*
 * Posts each call to the event loop of the model's thread and returns at once, without a result.
 * The arguments travel inside the lambda, so the caller may change or drop its own afterwards. The
 * model must still exist when a call is made; if it is destroyed before a posted lambda runs, Qt
 * discards that lambda.
 */
#include "web/Dashboard_Feed.h"

namespace talvo::web {

void Dashboard_Feed::Update(const QString& key, QJsonObject state) {
    // Needs mutable: in a const lambda the move would quietly become a copy.
    QMetaObject::invokeMethod(
        Model, [m = Model, key, state = std::move(state)]() mutable { m->Update(key, std::move(state)); },
        Qt::QueuedConnection);
}

void Dashboard_Feed::Set_Offline(const QString& key) {
    QMetaObject::invokeMethod(
        Model, [m = Model, key] { m->Set_Offline(key); }, Qt::QueuedConnection);
}

void Dashboard_Feed::Remove(const QString& key) {
    QMetaObject::invokeMethod(
        Model, [m = Model, key] { m->Remove(key); }, Qt::QueuedConnection);
}

void Dashboard_Feed::Add_Job(const QJsonObject& job) {
    QMetaObject::invokeMethod(
        Model, [m = Model, job] { m->Add_Job(job); }, Qt::QueuedConnection);
}

void Dashboard_Feed::Add_Logged_Job(const QJsonObject& job) {
    QMetaObject::invokeMethod(
        Model, [m = Model, job] { m->Add_Logged_Job(job); }, Qt::QueuedConnection);
}

void Dashboard_Feed::Add_Interval(const QString& key, const QDateTime& start, const QDateTime& end,
                                  const QString& state) {
    QMetaObject::invokeMethod(
        Model, [m = Model, key, start, end, state] { m->Add_Interval(key, start, end, state); },
        Qt::QueuedConnection);
}

} // namespace talvo::web
