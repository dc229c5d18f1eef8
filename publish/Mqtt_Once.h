#pragma once
// One short MQTT session for a command that publishes a few messages and ends: connect, publish
// at QoS 1, wait until the broker has acknowledged every message, disconnect.

#include <chrono>
#include <vector>

#include <QString>

#include "publish/Mqtt_Publisher.h"

namespace talvo::publish {

// Retained messages; false with a one-line reason when the broker cannot be reached, refuses
// the connection or has not acknowledged everything within limit.
bool Publish_Retained_Once(const Mqtt_Options& options, const std::vector<Mqtt_Message>& messages,
                           QString& error, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace talvo::publish
