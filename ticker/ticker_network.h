#pragma once
// Lumatick on the network: BASE/text/set (as String), BASE/symbol/set (as
// Symbol), BASE/notify (plain text, or JSON with text, repeat, durationMs,
// priority and hold), BASE/brightness/set (10 to 100); its state and its
// Home Assistant entities (a text, a notify, a brightness number).

#include <QByteArray>
#include <QString>

#include "app/mqtt_client.h"
#include "ticker/ticker_window.h"

namespace ticker {

// A notification as BASE/notify carries it; returns why it is refused, or empty.
QString readNoticePayload(const QByteArray& payload, NoticeEntry& entry);

app::NetworkBinding tickerNetwork(TickerWindow& window, int brightness);

}  // namespace ticker
