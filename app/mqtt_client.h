#pragma once
// The programs on the network: an MQTT client (libmosquitto) on the window
// thread's event loop. Its socket is watched by the loop (a notifier for
// reading, one for writing while the library has bytes to send) and a timer
// runs the library's keep-alive; nothing spins, nothing waits on the line
// thread. Commands reach the program exactly as its window's own do.
//
// Topics under BASE (the program's name unless the URL gives one):
// BASE/availability (online, retained; offline as the last will), BASE/state
// (retained JSON of what is shown or sent, on every change), the program's
// own command topics, and Home Assistant discovery configs, retained, under
// homeassistant/<component>/<node>/<object>/config.
//
// Each attempt to connect runs on a short-lived thread of its own: the
// library looks the host up first, which takes seconds when the name server
// is out of reach, and the window must not wait through that.
//
// A broker that cannot be reached, at the start or later, is said once on
// stderr; the program goes on as it is and the client tries again, soon at
// first, then every 1.5 s, so that it is back within two seconds of the
// broker's return. The password is never printed.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;

namespace app {

struct MqttUrl {
    bool tls = false;
    QString user;  // empty: no user name
    QString host;
    int port = 1883;
    QString base;
};

// mqtt://[USER@]HOST[:PORT][/BASE] or mqtts://…; BASE defaults to
// `programName`. nullopt and `why` for a URL that says none of that.
std::optional<MqttUrl> parseMqttUrl(const QString& text, const QString& programName, QString& why);

struct MqttSettings {
    MqttUrl url;
    QString caFile;  // mqtts: a private certificate authority; empty: the system's
    std::string password;
};

// A Home Assistant entity of the program: its component ("text", "notify",
// "number", "select", "switch"), its object id and its own config fields
// (topics relative to BASE as "~/…"); availability and the device are added.
struct DiscoveredEntity {
    QString component, objectId;
    QJsonObject config;
};

// An entity's own config fields: its name, BASE/<command> as its command
// topic and, given a `stateField`, that field of BASE/state as its state;
// then the component's own fields (`more`).
QJsonObject entityConfig(const QString& name, const QString& command, const QString& stateField = {},
                         QJsonObject more = {});

// What a program offers on the network.
struct NetworkBinding {
    QString deviceName;  // "Lumatick"
    // BASE/<topic> → handler: returns empty, or why the payload is refused.
    std::vector<std::pair<QString, std::function<QString(const QByteArray&)>>> commands;
    std::vector<DiscoveredEntity> entities;
    // Called once with the function that publishes the state; the program
    // calls that on every change (and once at once).
    std::function<void(std::function<void(const QJsonObject&)>)> watchState;
};

class MqttClient final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPayload = 64 * 1024;

    // Starts connecting at once; `report` takes the lines for stderr.
    MqttClient(MqttSettings settings, QString programName, NetworkBinding binding,
               std::function<void(const QString&)> report, QObject* parent = nullptr);
    // Says offline and disconnects (briefly waiting for the socket to take it).
    ~MqttClient() override;

    // Connected, and taking commands (every subscription acknowledged).
    bool connected() const { return connected_ && pendingSubscriptions_ == 0; }
    const QString& base() const { return settings_.url.base; }

    // The payload's checks and its handler; what a message from the broker
    // goes through. Returns false (and reports, naming the topic) when refused.
    bool handle(const QString& topic, const QByteArray& payload);

private:
    void connectNow();
    // Back on the window's thread once an attempt has been made: `why` empty
    // when it is under way (the socket is there).
    void connectTried(const QString& why);
    void takeOutcome();
    void watchSocket();
    void unwatchSocket();
    void lost(const QString& why);
    void retryLater();
    void onConnect(int rc);
    void onMessage(const mosquitto_message& message);
    void publish(const QString& topic, const QByteArray& payload, bool retain);
    void publishDiscovery();
    void pump();
    QString where() const;

    MqttSettings settings_;
    QString programName_;
    NetworkBinding binding_;
    std::function<void(const QString&)> report_;
    mosquitto* mosq_ = nullptr;
    // Shared with an attempt still under way, which frees it last should the
    // client end first.
    std::shared_ptr<mosquitto> owner_;
    // Where an attempt leaves its outcome: under the lock, with a wake-up on
    // an eventfd that the window's loop watches (-1 once the client ended).
    struct Mailbox {
        std::mutex mutex;
        int wakeFd = -1;
        std::optional<QString> outcome;  // empty: under way
    };
    std::shared_ptr<Mailbox> mailbox_;
    QSocketNotifier* outcomeNotifier_ = nullptr;
    bool connecting_ = false;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QTimer* misc_ = nullptr;
    QTimer* retry_ = nullptr;
    int retryMs_ = 0;
    bool connected_ = false;
    int pendingSubscriptions_ = 0;
    bool reportedDown_ = false;
    bool everConnected_ = false;
    QByteArray state_;  // the last state, published again on every connect
    QString hostName_;
};

}  // namespace app
