#pragma once
// Small helpers shared by the tests.

#include <chrono>
#include <functional>
#include <ostream>

#include <QString>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace talvo::test {

// Polls the condition (processing Qt events when an application object exists) until it holds
// or the time is up. Returns the condition's last value.
bool Wait_Until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

} // namespace talvo::test
