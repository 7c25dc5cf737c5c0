/*
 * Connects a ticker window to the network: command payloads become calls on the window, and what
 * it shows goes out as a JSON object. The handlers built in tickerNetwork share one Published
 * record, which the brightness command and the window's watcher update before sending it whole. A
 * command handler returns an empty string when it accepts the payload, otherwise the reason for
 * refusing it. The handlers keep a plain pointer to the window, so the window must outlive their
 * use.
 */
#include "ticker/ticker_network.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace ticker {
namespace {

// The last known state, held by shared_ptr in the handlers so that it lives on after tickerNetwork
// returns.
struct Published {
    std::function<void(const QJsonObject&)> publish;
    ShownNow shown;
    int brightness = 100;
    void send() const {
        // Until watchState has stored a publisher, a brightness change is only remembered; the
        // first send then carries it.
        if (!publish) return;
        const char* mode = shown.base == ShownNow::Symbol ? "symbol" : shown.base == ShownNow::Text ? "text" : "none";
        // The notification key is present in each message: it holds JSON null while no notice is
        // shown, so a receiver can tell that the last one has ended.
        publish(QJsonObject{
            {QStringLiteral("mode"), QString::fromUtf8(mode)},
            {QStringLiteral("text"), shown.text},
            {QStringLiteral("symbol"), shown.symbol},
            {QStringLiteral("notification"), shown.noticeShown ? QJsonValue(shown.notice) : QJsonValue()},
            {QStringLiteral("brightness"), brightness},
        });
    }
};

}  // namespace

// The first byte that is not white space picks the form: hello is taken whole as the text,
// {"text":"hi","repeat":3} is parsed. Fields gather in a local entry that is copied out at the
// end, so refused JSON leaves the caller's entry untouched.
QString readNoticePayload(const QByteArray& payload, NoticeEntry& entry) {
    if (!payload.trimmed().startsWith('{')) {
        entry = NoticeEntry{QString::fromUtf8(payload)};
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QStringLiteral("bad JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
    const QJsonObject o = doc.object();
    NoticeEntry e;
    if (!o.value(QStringLiteral("text")).isString()) return QStringLiteral("bad JSON: \"text\" must be a string");
    e.text = o.value(QStringLiteral("text")).toString();
    const QJsonValue repeat = o.value(QStringLiteral("repeat"));
    // Undefined means the key is absent, and the default stays. An explicit null is not undefined,
    // so it fails the type check; the optional keys below work alike.
    if (!repeat.isUndefined()) {
        // toInt() gives 0 for a number with a fraction, so 2.5 differs from its own conversion and
        // is refused, while 3.0 passes. The upper bound is 1,000,000.
        if (!repeat.isDouble() || repeat.toDouble() < 1 || repeat.toDouble() > 1e6 ||
            repeat.toDouble() != double(repeat.toInt()))
            return QStringLiteral("bad JSON: \"repeat\" must be a whole number from 1");
        e.repeat = repeat.toInt();
    }
    const QJsonValue duration = o.value(QStringLiteral("durationMs"));
    if (!duration.isUndefined()) {
        if (!duration.isDouble() || duration.toDouble() < 0 || duration.toDouble() > 86'400'000)
            return QStringLiteral("bad JSON: \"durationMs\" must be a number of milliseconds, at most a day");
        // A fraction is cut off, not refused: 1500.9 becomes 1500.
        e.durationMs = std::int64_t(duration.toDouble());
    }
    const QJsonValue priority = o.value(QStringLiteral("priority"));
    if (!priority.isUndefined()) {
        // The comparison is exact, so "Alert" with a capital is refused.
        if (priority == QJsonValue(QStringLiteral("alert")))
            e.priority = NoticePriority::Alert;
        else if (priority != QJsonValue(QStringLiteral("info")))
            return QStringLiteral("bad JSON: \"priority\" must be \"info\" or \"alert\"");
    }
    const QJsonValue hold = o.value(QStringLiteral("hold"));
    if (!hold.isUndefined()) {
        if (!hold.isBool()) return QStringLiteral("bad JSON: \"hold\" must be true or false");
        e.hold = hold.toBool();
    }
    entry = e;
    return {};
}

app::NetworkBinding tickerNetwork(TickerWindow& window, int brightness) {
    auto published = std::make_shared<Published>();
    published->brightness = brightness;
    app::NetworkBinding b;
    b.deviceName = QStringLiteral("Lumatick");
    TickerWindow* w = &window;
    b.commands = {
        {QStringLiteral("text/set"),
         [w](const QByteArray& p) {
             w->stringEntered(QString::fromUtf8(p));
             return QString();
         }},
        {QStringLiteral("symbol/set"),
         [w](const QByteArray& p) {
             w->symbolEntered(QString::fromUtf8(p));
             return QString();
         }},
        {QStringLiteral("notify"),
         [w](const QByteArray& p) {
             NoticeEntry e;
             const QString why = readNoticePayload(p, e);
             if (!why.isEmpty()) return why;
             // A false result is reported back to the sender as a full queue, with kMaxWaiting in
             // the message.
             if (!w->notifyEntered(e))
                 return QStringLiteral("%1 notifications are waiting for the panel already: this one is left out")
                     .arg(NoticeQueue::kMaxWaiting);
             return QString();
         }},
        {QStringLiteral("brightness/set"),
         [w, published](const QByteArray& p) {
             bool ok = false;
             const double v = p.trimmed().toDouble(&ok);
             if (!ok || v < panel::BlankPacing::kLowest || v > panel::BlankPacing::kHighest)
                 return QStringLiteral("the brightness is a number from 10 to 100");
             // Rounds to the nearest whole percent: 49.5 becomes 50, 72.4 becomes 72.
             published->brightness = int(v + 0.5);
             w->setBrightness(published->brightness);
             published->send();
             return QString();
         }},
    };
    // The 10 and 100 given for the brightness number repeat the range named in the brightness/set
    // refusal; change them together.
    b.entities = {
        {QStringLiteral("text"), QStringLiteral("text"),
         app::entityConfig(QStringLiteral("Text"), QStringLiteral("text/set"), QStringLiteral("text"),
                           {{QStringLiteral("max"), 255}})},
        {QStringLiteral("notify"), QStringLiteral("notify"),
         app::entityConfig(QStringLiteral("Notification"), QStringLiteral("notify"))},
        {QStringLiteral("number"), QStringLiteral("brightness"),
         app::entityConfig(QStringLiteral("Brightness"), QStringLiteral("brightness/set"), QStringLiteral("brightness"),
                           {{QStringLiteral("min"), 10},
                            {QStringLiteral("max"), 100},
                            {QStringLiteral("step"), 1},
                            {QStringLiteral("unit_of_measurement"), QStringLiteral("%")}})},
    };
    // The publisher is stored before the watcher is registered, so a report from the window finds
    // it in place. The closing send gives the current state at once instead of waiting for the
    // next change.
    b.watchState = [w, published](std::function<void(const QJsonObject&)> publish) {
        published->publish = std::move(publish);
        w->watchShown([published](const ShownNow& shown) {
            published->shown = shown;
            published->send();
        });
        published->send();
    };
    return b;
}

}  // namespace ticker
