// Lumatick on a real mosquitto broker that the test starts on a free
// loopback port: the MQTT client on the window's event loop, the program on
// the virtual line with the simulated panel. The broker and its messages
// run on the real clock; the line's clock jumps while the test waits.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/mqtt_client.h"
#include "lumatick_on_mqtt.h"
#include "mqtt_broker.h"

using testing_support::LumatickOnMqtt;
using testing_support::MosquittoBroker;

namespace {

constexpr int kH = 'H', kO = 'O';

// The program with its MQTT client pointed at a port of this machine. The constructor already asks
// for the connection, so a test waits for connected() before it publishes.
struct OnBroker : LumatickOnMqtt {
    explicit OnBroker(int port, const QString& base = {}) {
        connectTo(QStringLiteral("mqtt://127.0.0.1:%1%2").arg(port).arg(base.isEmpty() ? QString() : '/' + base));
    }

    // The broker's clients run while the program goes on.
    void watch(MosquittoBroker& broker) {
        // publish() and subscribe() block until their process ends, and call this hook about every
        // 2 ms meanwhile. Without it the client could not answer the broker during the wait. The
        // lambda holds `this`, so the broker's clients must not be run once this object is gone.
        broker.idle = [this] { idle(); };
    }
    // Counts the reports that contain the part; a bool adds 0 or 1.
    int reportsWith(const QString& part) const {
        int n = 0;
        for (const QString& r : reports) n += r.contains(part);
        return n;
    }
};

}  // namespace

TEST(MqttLumatick, ATextPublishedShowsOnThePanelAndTheStateAndDiscoveryAreRetained) {
    if (!MosquittoBroker::available()) GTEST_SKIP() << "mosquitto is not installed";
    MosquittoBroker broker;
    OnBroker b(broker.port());
    b.watch(broker);
    ASSERT_TRUE(b.waitFor([&] { return b.client->connected(); }));
    // mosquitto_sub joins after the client has connected, so it relies on the broker having
    // retained the message. If none comes within 3 seconds the output is empty and the comparison
    // fails.
    EXPECT_EQ(broker.subscribe({QStringLiteral("-t"), QStringLiteral("lumatick/availability")}, 1), "online\n");

    ASSERT_TRUE(broker.publish(
        {QStringLiteral("-t"), QStringLiteral("lumatick/text/set"), QStringLiteral("-m"), QStringLiteral("hi")}));
    // " HI  ": H stands whole at offset 7.
    ASSERT_TRUE(b.waitFor([&] { return b.panelShows(kH); }));
    EXPECT_EQ(b.window->state().tickerText(), QStringLiteral(" HI  "));

    // The retained state may still be the one from before the text, so every round subscribes
    // afresh. An empty answer parses to an empty object, whose "text" is undefined and not equal
    // to "HI", and the wait goes on.
    ASSERT_TRUE(b.waitFor([&] {
        const QJsonObject state =
            QJsonDocument::fromJson(broker.subscribe({QStringLiteral("-t"), QStringLiteral("lumatick/state")}, 1))
                .object();
        return state.value(QStringLiteral("text")) == QStringLiteral("HI");
    }));

    // Home Assistant's view: three retained configs, each with the
    // availability topic and the one device.
    const QList<QByteArray> configs =
        broker.subscribe({QStringLiteral("-v"), QStringLiteral("-t"), QStringLiteral("homeassistant/#")}, 3)
            .split('\n');
    // Keyed by the second level of the topic: homeassistant/text/.../config goes under "text". A
    // repeated component would overwrite its entry, so a size of 3 means three different
    // components.
    std::map<QString, QJsonObject> byComponent;
    for (const QByteArray& line : configs) {
        // With -v a line is the topic, a space and the payload. The cut is at the first space,
        // since the JSON may hold more of them. The piece after the last newline is empty and is
        // skipped here.
        const int space = line.indexOf(' ');
        if (space < 0) continue;
        const QString topic = QString::fromUtf8(line.left(space));
        EXPECT_TRUE(topic.endsWith(QStringLiteral("/config"))) << topic.toStdString();
        byComponent[topic.section('/', 1, 1)] = QJsonDocument::fromJson(line.mid(space + 1)).object();
    }
    ASSERT_EQ(byComponent.size(), 3u);
    // Takes the identifier of the first config; the others must match it.
    QString device;
    for (const char* component : {"text", "notify", "number"}) {
        SCOPED_TRACE(component);
        const QJsonObject c = byComponent[QString::fromUtf8(component)];
        EXPECT_EQ(c.value(QStringLiteral("~")), QStringLiteral("lumatick"));
        // Home Assistant replaces "~" with the config's base topic, so this stands for
        // lumatick/availability, the topic read above.
        EXPECT_EQ(c.value(QStringLiteral("availability_topic")), QStringLiteral("~/availability"));
        EXPECT_TRUE(c.value(QStringLiteral("command_topic")).toString().startsWith(QStringLiteral("~/")));
        const QString id =
            c.value(QStringLiteral("device")).toObject().value(QStringLiteral("identifiers"))[0].toString();
        EXPECT_FALSE(id.isEmpty());
        if (device.isEmpty()) device = id;
        EXPECT_EQ(id, device) << "one device for the program on this machine";
    }
    // The same limits that the refusal of a brightness of 5 names in the next test.
    EXPECT_EQ(byComponent[QStringLiteral("number")].value(QStringLiteral("min")), 10);
    EXPECT_EQ(byComponent[QStringLiteral("number")].value(QStringLiteral("max")), 100);
    EXPECT_TRUE(b.reports.empty());
}

TEST(MqttLumatick, BadPayloadsAreIgnoredWithOneLineNamingTheTopic) {
    if (!MosquittoBroker::available()) GTEST_SKIP() << "mosquitto is not installed";
    MosquittoBroker broker;
    OnBroker b(broker.port(), QStringLiteral("desk/panel"));
    b.watch(broker);
    ASSERT_TRUE(b.waitFor([&] { return b.client->connected(); }));
    // A symbol stands still: what the panel shows can be checked at any moment.
    ASSERT_TRUE(broker.publish(
        {QStringLiteral("-t"), QStringLiteral("desk/panel/symbol/set"), QStringLiteral("-m"), QStringLiteral("h")}));
    ASSERT_TRUE(b.waitFor([&] { return b.panelShows(kH); }));

    // `why` is the part of the report that tells the reasons apart. The long payload is 64 * 1024
    // + 1 = 65537 bytes, one over the limit.
    struct Case {
        const char* name;
        const char* topic;
        QByteArray payload;
        const char* why;
    } cases[] = {
        {"invalid UTF-8", "desk/panel/text/set", QByteArray("\xff\xfe oops"), "not valid UTF-8"},
        {"over 64 KiB", "desk/panel/text/set", QByteArray(64 * 1024 + 1, 'A'), "longer than 64 KiB"},
        {"bad JSON", "desk/panel/notify", QByteArray("{\"text\": "), "bad JSON"},
        {"JSON of the wrong kind", "desk/panel/notify", QByteArray("{\"text\": \"x\", \"priority\": \"urgent\"}"),
         "\"priority\" must be"},
        {"brightness out of range", "desk/panel/brightness/set", QByteArray("5"), "10 to 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = QStringLiteral("MQTT: %1: ignored: ").arg(QString::fromUtf8(c.topic));
        // The count is taken before publishing, so the wait below ends on a new line and not on
        // one left by the case before.
        const std::size_t before = b.reports.size();
        // -s sends standard input as one message. The raw bytes get through this way, whereas
        // invalid UTF-8 would be altered on its way through a QString argument.
        ASSERT_TRUE(
            broker.publish({QStringLiteral("-t"), QString::fromUtf8(c.topic), QStringLiteral("-s")}, c.payload));
        ASSERT_TRUE(b.waitFor([&] { return b.reports.size() > before; }));
        EXPECT_TRUE(b.reports.back().startsWith(line)) << b.reports.back().toStdString();
        EXPECT_TRUE(b.reports.back().contains(QString::fromUtf8(c.why))) << b.reports.back().toStdString();
    }
    // Checked after the loop, this also catches a second line that came late for an earlier case,
    // and a line about the valid symbol.
    EXPECT_EQ(b.reports.size(), std::size(cases)) << "one line each";
    EXPECT_TRUE(b.panelShows(kH)) << "the content stays";
    EXPECT_EQ(b.window->state().symbolText(), QStringLiteral("H"));
}

TEST(MqttLumatick, ABrokerLostAndBackIsSaidOnceAndTheNextMessageShows) {
    if (!MosquittoBroker::available()) GTEST_SKIP() << "mosquitto is not installed";
    MosquittoBroker broker;
    OnBroker b(broker.port());
    b.watch(broker);
    ASSERT_TRUE(b.waitFor([&] { return b.client->connected(); }));
    ASSERT_TRUE(broker.publish(
        {QStringLiteral("-t"), QStringLiteral("lumatick/symbol/set"), QStringLiteral("-m"), QStringLiteral("h")}));
    ASSERT_TRUE(b.waitFor([&] { return b.panelShows(kH); }));

    // Returns once the process has ended or 3 seconds have passed; the client notices the loss on
    // its own event loop, hence the wait.
    broker.stop();
    ASSERT_TRUE(b.waitFor([&] { return !b.client->connected(); }));
    // Several retries go by unseen.
    b.waitFor([] { return false; }, 1200);
    // Both counts are needed: the first finds the loss reported once, the second shows that the
    // failed retries added no lines of their own.
    EXPECT_EQ(b.reportsWith(QStringLiteral("MQTT: lost the broker at 127.0.0.1:")), 1);
    EXPECT_EQ(b.reports.size(), 1u);
    EXPECT_TRUE(b.panelShows(kH)) << "the content stays";

    // The port was chosen in the broker's constructor and is used again, so the client's URL still
    // holds. start() comes back when the port takes connections, or after 5 seconds, so the timer
    // below leaves out the broker's own start.
    broker.start();
    QElapsedTimer back;
    back.start();
    // The limit is longer than the two seconds allowed, so a client that is merely late fails the
    // next check and the test still goes on.
    ASSERT_TRUE(b.waitFor([&] { return b.client->connected(); }, 5000));
    EXPECT_LT(back.elapsed(), 2000) << "back within two seconds of the broker";
    // The first connection was not reported, as the single line counted above shows, so this one
    // belongs to the return.
    EXPECT_EQ(b.reportsWith(QStringLiteral("MQTT: connected to the broker at")), 1);
    // The broker runs with persistence off and has forgotten the subscriptions from before. The
    // letter reaches the panel only if the client has subscribed on the new connection.
    ASSERT_TRUE(broker.publish(
        {QStringLiteral("-t"), QStringLiteral("lumatick/text/set"), QStringLiteral("-m"), QStringLiteral("o")}));
    EXPECT_TRUE(b.waitFor([&] { return b.panelShows(kO); })) << "O stands whole at offset 7";
}

TEST(MqttLumatick, ABrokerNotThereAtTheStartIsSaidOnceAndJoinedWhenItComes) {
    if (!MosquittoBroker::available()) GTEST_SKIP() << "mosquitto is not installed";
    const int port = MosquittoBroker::freePort();
    OnBroker b(port);
    // The condition is never true, so the wait runs for its full 800 ms. A client that reported
    // every failed attempt would push the count above one.
    b.waitFor([] { return false; }, 800);
    ASSERT_EQ(b.reports.size(), 1u);
    EXPECT_TRUE(b.reports[0].startsWith(QStringLiteral("MQTT: cannot reach the broker at 127.0.0.1:%1").arg(port)))
        << b.reports[0].toStdString();
    EXPECT_FALSE(b.client->connected());
}

TEST(MqttLumatick, NotificationsArriveAsPlainTextOrJson) {
    if (!MosquittoBroker::available()) GTEST_SKIP() << "mosquitto is not installed";
    MosquittoBroker broker;
    OnBroker b(broker.port());
    b.watch(broker);
    ASSERT_TRUE(b.waitFor([&] { return b.client->connected(); }));
    // The text that lies under the notifications. "BASE" has no O, so an O on the panel must come
    // from the notification.
    ASSERT_TRUE(broker.publish(
        {QStringLiteral("-t"), QStringLiteral("lumatick/text/set"), QStringLiteral("-m"), QStringLiteral("base")}));
    ASSERT_TRUE(broker.publish({QStringLiteral("-t"), QStringLiteral("lumatick/notify"), QStringLiteral("-m"),
                                QStringLiteral("{\"text\": \"o\", \"priority\": \"alert\", \"hold\": true}")}));
    ASSERT_TRUE(b.waitFor([&] { return b.panelShows(kO); }));
    const ticker::Notice* n = b.window->state().notices().notice();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->priority, ticker::NoticePriority::Alert);
    EXPECT_TRUE(n->hold);
    // The notification is published beside the text and does not replace it: both values must
    // appear in the same state message.
    ASSERT_TRUE(b.waitFor([&] {
        const QJsonObject state =
            QJsonDocument::fromJson(broker.subscribe({QStringLiteral("-t"), QStringLiteral("lumatick/state")}, 1))
                .object();
        return state.value(QStringLiteral("notification")) == QStringLiteral("O") &&
               state.value(QStringLiteral("text")) == QStringLiteral("BASE");
    }));
    // Plain text: the next message, which ends the held one.
    ASSERT_TRUE(broker.publish(
        {QStringLiteral("-t"), QStringLiteral("lumatick/notify"), QStringLiteral("-m"), QStringLiteral("h")}));
    EXPECT_TRUE(b.waitFor([&] {
        // Fetched anew in every round, because the notice changes while the wait runs, and tested
        // for null in case none is showing at that moment.
        const ticker::Notice* now = b.window->state().notices().notice();
        return now && now->text == "H" && !now->hold;
    }));
    EXPECT_TRUE(b.reports.empty());
}
