#include "cli/Stop_Signal.h"

#include <csignal>

#include <QCoreApplication>

namespace talvo::cli {

namespace {

// Written by the signal handler only; a handler can reach nothing but a static flag.
volatile std::sig_atomic_t Signal_Seen = 0;

extern "C" void On_Stop_Signal(int) {
    Signal_Seen = 1;
}

} // namespace

Stop_Signal::Stop_Signal() {
    Signal_Seen = 0;
    std::signal(SIGINT, On_Stop_Signal);
    std::signal(SIGTERM, On_Stop_Signal);
    Check.setInterval(100);
    QObject::connect(&Check, &QTimer::timeout, [] {
        if (Signal_Seen)
            QCoreApplication::quit();
    });
    Check.start();
}

Stop_Signal::~Stop_Signal() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace talvo::cli
