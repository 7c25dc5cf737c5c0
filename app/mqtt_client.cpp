/*
 * Runs the library's client from the window's event loop, with one connection attempt at a time on
 * a detached thread. connectNow() starts the attempt, its outcome comes back through the mailbox
 * to connectTried(), and watchSocket() then lets the notifiers and a timer drive the library,
 * whose callbacks land in onConnect() and onMessage(). Failures meet in retryLater(), whose timer
 * leads back to connectNow(). While `connecting_` is set the library's object belongs to the
 * attempt's thread, and the window's side must leave it alone.
 */
#include "app/mqtt_client.h"

#include <mosquitto.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/time/realtime.h"

namespace app {
namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kMiscMs = 250;
// Soon at first, then every 1.5 s: a refused connection costs nothing, and
// a longer wait could not keep "back within two seconds of the broker".
constexpr int kRetryMs[] = {250, 500, 1000, 1500};

struct LibraryInit {
    LibraryInit() { mosquitto_lib_init(); }
};

// For MOSQ_ERR_ERRNO the text comes from errno, which is per thread and soon overwritten: call
// this right after the failing call and on the same thread.
QString errorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// The buffer starts zeroed and its last byte is withheld from gethostname(), so even a truncated
// name ends in a NUL.
QString machineName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return QStringLiteral("localhost");
    return QString::fromLocal8Bit(name);
}

}  // namespace

std::optional<MqttUrl> parseMqttUrl(const QString& text, const QString& programName, QString& why) {
    static const QRegularExpression form(
        QStringLiteral("^(mqtts?)://(?:([^@/:]+)@)?([^@/:]+)(?::([0-9]+))?(?:/(.*))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) {
        why = QStringLiteral("--mqtt takes mqtt://[USER@]HOST[:PORT][/BASE] or mqtts://…, not '%1'").arg(text);
        return std::nullopt;
    }
    MqttUrl url;
    url.tls = m.captured(1) == QStringLiteral("mqtts");
    // A user name that needs '@', ':' or '/' has to be percent-encoded: "a%40b" becomes "a@b".
    url.user = QUrl::fromPercentEncoding(m.captured(2).toUtf8());
    url.host = m.captured(3);
    // The registered MQTT ports, with and without TLS; an explicit port replaces them.
    url.port = url.tls ? 8883 : 1883;
    if (!m.captured(4).isEmpty()) {
        bool ok = false;
        url.port = m.captured(4).toInt(&ok);
        // `ok` catches digits too many for an int, the range catches the likes of 0 and 70000.
        if (!ok || url.port < 1 || url.port > 65535) {
            why = QStringLiteral("--mqtt: '%1' is not a port number (1 to 65535)").arg(m.captured(4));
            return std::nullopt;
        }
    }
    // Topics are built as base + "/" + name, so a trailing slash would leave an empty level in
    // them. A base of slashes only ends up empty and falls back to the program's name.
    url.base = m.captured(5);
    while (url.base.endsWith('/')) url.base.chop(1);
    if (url.base.isEmpty()) url.base = programName;
    // Wildcards are legal in subscriptions but not in a topic that is published to, and the base
    // serves for both.
    if (url.base.contains('+') || url.base.contains('#')) {
        why = QStringLiteral("--mqtt: the topic base '%1' holds a wildcard (+ or #)").arg(url.base);
        return std::nullopt;
    }
    return url;
}

// `more` is taken by value, filled in and returned; the keys set here replace equal ones in it.
// For the command "level" the topic is "~/level", where "~" stands for the base that
// publishDiscovery() adds.
QJsonObject entityConfig(const QString& name, const QString& command, const QString& stateField, QJsonObject more) {
    more[QStringLiteral("name")] = name;
    more[QStringLiteral("command_topic")] = QStringLiteral("~/") + command;
    if (!stateField.isEmpty()) {
        more[QStringLiteral("state_topic")] = QStringLiteral("~/state");
        more[QStringLiteral("value_template")] = QStringLiteral("{{ value_json.%1 }}").arg(stateField);
    }
    return more;
}

MqttClient::MqttClient(MqttSettings settings, QString programName, NetworkBinding binding,
                       std::function<void(const QString&)> report, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      programName_(std::move(programName)),
      binding_(std::move(binding)),
      report_(std::move(report)),
      hostName_(machineName()) {
    // A function-local static: the library is initialised once per process, before the first
    // client is made.
    static LibraryInit init;
    // A broker drops an older connection when a new one brings the same client id; the process id
    // keeps two copies on one machine apart.
    const QByteArray id = QStringLiteral("%1-%2-%3").arg(programName_, hostName_).arg(::getpid()).toUtf8();
    // `true` asks for a clean session, so the broker keeps no subscriptions and onConnect() makes
    // them each time. `this` comes back as `self` in the callbacks below.
    mosq_ = mosquitto_new(id.constData(), true, this);
    if (!mosq_) throw std::runtime_error("MQTT: cannot make a client");
    owner_.reset(mosq_, mosquitto_destroy);
    mailbox_ = std::make_shared<Mailbox>();
    // Non-blocking, so that reading it in takeOutcome() cannot stall the window.
    mailbox_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mailbox_->wakeFd < 0)
        throw std::runtime_error("MQTT: cannot make an eventfd: " + std::string(std::strerror(errno)));
    outcomeNotifier_ = new QSocketNotifier(mailbox_->wakeFd, QSocketNotifier::Read, this);
    connect(outcomeNotifier_, &QSocketNotifier::activated, this, [this] { takeOutcome(); });
    mosquitto_connect_callback_set(
        mosq_, [](mosquitto*, void* self, int rc) { static_cast<MqttClient*>(self)->onConnect(rc); });
    // A code of 0 is a disconnect the client asked for itself, as the destructor does, and must
    // not start a retry.
    mosquitto_disconnect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
        if (rc != 0) static_cast<MqttClient*>(self)->lost(errorText(rc));
    });
    // Counts the acknowledgements down; connected() turns true only at zero.
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
        auto* client = static_cast<MqttClient*>(self);
        if (client->pendingSubscriptions_ > 0) --client->pendingSubscriptions_;
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
        static_cast<MqttClient*>(self)->onMessage(*m);
    });
    // The state and the commands' replies are small: none waits for the
    // acknowledgement of the one before.
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    // The will travels in the connect packet, so it has to be set before connectNow(), as do the
    // user name and the TLS options. 7 is the length of "offline"; it is retained, so later
    // subscribers see it too.
    const QByteArray will = (base() + QStringLiteral("/availability")).toUtf8();
    mosquitto_will_set(mosq_, will.constData(), 7, "offline", 1, true);
    if (!settings_.url.user.isEmpty())
        mosquitto_username_pw_set(mosq_, settings_.url.user.toUtf8().constData(),
                                  settings_.password.empty() ? nullptr : settings_.password.c_str());
    if (settings_.url.tls) {
        int rc;
        if (!settings_.caFile.isEmpty())
            rc = mosquitto_tls_set(mosq_, QFile::encodeName(settings_.caFile).constData(), nullptr, nullptr, nullptr,
                                   nullptr);
        else
            rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (rc != MOSQ_ERR_SUCCESS) throw std::runtime_error("MQTT: TLS: " + errorText(rc).toStdString());
    }

    misc_ = new QTimer(this);
    misc_->setInterval(kMiscMs);
    connect(misc_, &QTimer::timeout, this, [this] { pump(); });
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, [this] { connectNow(); });

    // The state is kept even while there is no connection; onConnect() then publishes the latest
    // one, and those in between are not sent.
    if (binding_.watchState)
        binding_.watchState([this](const QJsonObject& state) {
            state_ = QJsonDocument(state).toJson(QJsonDocument::Compact);
            if (connected_) publish(base() + QStringLiteral("/state"), state_, true);
        });
    // Last, once the mailbox, callbacks, credentials and timers that an attempt relies on are in
    // place.
    connectNow();
}

// The order matters: the notifier goes before its descriptor is closed, then the goodbye is
// written, and the library's object is released last.
MqttClient::~MqttClient() {
    delete outcomeNotifier_;
    {
        // Under the lock an attempt either has written its outcome already or will find -1 and
        // leave; it cannot write to a descriptor number that has since been reused.
        std::lock_guard lock(mailbox_->mutex);
        ::close(mailbox_->wakeFd);
        mailbox_->wakeFd = -1;
    }
    // During an attempt the object is in the other thread's hands, so no goodbye is sent then.
    if (connected_ && !connecting_) {
        publish(base() + QStringLiteral("/availability"), "offline", true);
        mosquitto_disconnect(mosq_);
        // The socket takes these few bytes at once; a stuck one is left to the will.
        for (int i = 0; i < 20 && mosquitto_want_write(mosq_); ++i)
            if (mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS) break;
    }
    unwatchSocket();
    // Freed here, or by an attempt still under way once it is over.
    owner_.reset();
}

QString MqttClient::where() const { return QStringLiteral("%1:%2").arg(settings_.url.host).arg(settings_.url.port); }

// Starts an attempt unless one is running. The old notifiers must go first, because the library
// closes and replaces the socket they watch. The thread captures shared pointers and copies, not
// `this`, so the client may be destroyed while a host lookup still blocks.
void MqttClient::connectNow() {
    if (connecting_) return;
    unwatchSocket();
    connecting_ = true;
    // Until it is back, nothing else touches the library's object: no
    // socket is watched, nothing is published (not connected). The thread
    // is born with the quit signals blocked (it inherits this thread's mask,
    // set for that moment only), so that they always reach a thread that
    // takes them, and a call blocked there returns.
    const sigset_t before = platform::blockQuitSignalsOnThisThread();
    std::thread([mosq = owner_, mailbox = mailbox_, again = everConnected_ || retryMs_ > 0,
                 host = settings_.url.host.toUtf8(), port = settings_.url.port] {
        // Only the very first attempt passes host, port and keep-alive; the library remembers them
        // for the reconnects. `retryMs_` above 0 marks a first attempt that has already failed.
        const int rc = again ? mosquitto_reconnect_async(mosq.get())
                             : mosquitto_connect_async(mosq.get(), host.constData(), port, kKeepAliveSeconds);
        // Put into words on this thread, since errno would not carry over to the window's.
        const QString why = rc == MOSQ_ERR_SUCCESS ? QString() : errorText(rc);
        std::lock_guard lock(mailbox->mutex);
        if (mailbox->wakeFd < 0) return;  // the client has ended
        mailbox->outcome = why;
        const std::uint64_t one = 1;
        (void)!::write(mailbox->wakeFd, &one, sizeof one);
    }).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Reading sets the eventfd's counter back to zero; otherwise the notifier would fire again and
// again. The outcome is moved out under the lock but acted on after it is released. An outcome
// holding an empty text means success, no outcome at all means there is nothing to do.
void MqttClient::takeOutcome() {
    std::optional<QString> outcome;
    {
        std::lock_guard lock(mailbox_->mutex);
        std::uint64_t count = 0;
        (void)!::read(mailbox_->wakeFd, &count, sizeof count);
        outcome.swap(mailbox_->outcome);
    }
    if (outcome) connectTried(*outcome);
}

// Success here means only that the socket is there; `connected_` waits for the broker's answer in
// onConnect().
void MqttClient::connectTried(const QString& why) {
    connecting_ = false;
    if (!why.isEmpty()) {
        lost(why);
        return;
    }
    watchSocket();
}

// Runs after each successful attempt, as a new connection has a new descriptor. The closing pump()
// sets the write notifier to what the library needs: an idle socket is nearly always writable, and
// an enabled notifier would keep the loop busy.
void MqttClient::watchSocket() {
    const int fd = mosquitto_socket(mosq_);
    if (fd < 0) return;
    readNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, [this] {
        const int rc = mosquitto_loop_read(mosq_, 1);
        if (rc != MOSQ_ERR_SUCCESS)
            lost(errorText(rc));
        else
            pump();
    });
    writeNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(writeNotifier_, &QSocketNotifier::activated, this, [this] {
        const int rc = mosquitto_loop_write(mosq_, 1);
        if (rc != MOSQ_ERR_SUCCESS)
            lost(errorText(rc));
        else
            pump();
    });
    misc_->start();
    pump();
}

void MqttClient::unwatchSocket() {
    delete readNotifier_;
    delete writeNotifier_;
    readNotifier_ = writeNotifier_ = nullptr;
    if (misc_) misc_->stop();
}

// The library's housekeeping, run by the timer every 250 ms and after each read or write. Without
// notifiers there is no socket to serve and it does nothing. MOSQ_ERR_NO_CONN is passed over,
// since the retry is driven from elsewhere.
void MqttClient::pump() {
    if (!readNotifier_) return;
    const int rc = mosquitto_loop_misc(mosq_);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
        lost(errorText(rc));
        return;
    }
    if (writeNotifier_) writeNotifier_->setEnabled(mosquitto_want_write(mosq_));
}

// One failure can arrive twice, through the disconnect callback and through the return code of the
// loop call that ran it. `reportedDown_` keeps the report single, and an active retry timer makes
// the second retryLater() do nothing.
void MqttClient::lost(const QString& why) {
    const bool was = connected_;
    connected_ = false;
    // Inside a callback of the library the socket may still be in use: the
    // notifiers go later, from the event loop.
    if (readNotifier_) readNotifier_->setEnabled(false);
    if (writeNotifier_) writeNotifier_->setEnabled(false);
    if (!reportedDown_) {
        reportedDown_ = true;
        report_(was || everConnected_
                    ? QStringLiteral("MQTT: lost the broker at %1 (%2); trying again, the panel keeps what it shows")
                          .arg(where(), why)
                    : QStringLiteral("MQTT: cannot reach the broker at %1 (%2); trying again").arg(where(), why));
    }
    retryLater();
}

// Picks the first wait longer than the last one: 0 gives 250, 250 gives 500, then 1000 and 1500,
// where it stays. onConnect() sets `retryMs_` back to 0, so the next outage starts at 250 again.
void MqttClient::retryLater() {
    if (retry_->isActive()) return;
    const int n = int(std::size(kRetryMs));
    int index = 0;
    while (index < n - 1 && kRetryMs[index] <= retryMs_) ++index;
    retryMs_ = kRetryMs[index];
    retry_->start(retryMs_);
}

// The broker's answer; any code but 0 is a refusal and is retried like a lost line. On success
// everything is set up anew, as the session is clean: subscriptions, then "online" over the
// retained "offline", discovery and the last state.
void MqttClient::onConnect(int rc) {
    if (rc != 0) {
        const QString why = QString::fromUtf8(mosquitto_connack_string(rc));
        if (!reportedDown_) {
            reportedDown_ = true;
            report_(
                QStringLiteral("MQTT: the broker at %1 refused the connection (%2); trying again").arg(where(), why));
        }
        retryLater();
        return;
    }
    connected_ = true;
    // Said only after a reported failure, so a smooth first connection prints nothing.
    if (reportedDown_) report_(QStringLiteral("MQTT: connected to the broker at %1").arg(where()));
    reportedDown_ = false;
    everConnected_ = true;
    retryMs_ = 0;
    // Set before the first subscribe, so that each acknowledgement finds its count. With no
    // commands it is 0 and connected() is true at once.
    pendingSubscriptions_ = int(binding_.commands.size());
    for (const auto& [topic, handler] : binding_.commands) {
        const QByteArray full = (base() + '/' + topic).toUtf8();
        mosquitto_subscribe(mosq_, nullptr, full.constData(), 1);
    }
    publish(base() + QStringLiteral("/availability"), "online", true);
    publishDiscovery();
    if (!state_.isEmpty()) publish(base() + QStringLiteral("/state"), state_, true);
}

// Sends with QoS 1. What the library could not write at once stays queued, so the write notifier
// is switched on here rather than at the next pump().
void MqttClient::publish(const QString& topic, const QByteArray& payload, bool retain) {
    const QByteArray t = topic.toUtf8();
    mosquitto_publish(mosq_, nullptr, t.constData(), int(payload.size()), payload.constData(), 1, retain);
    if (writeNotifier_) writeNotifier_->setEnabled(mosquitto_want_write(mosq_));
}

void MqttClient::publishDiscovery() {
    QString node = QStringLiteral("%1_%2").arg(programName_, hostName_);
    // The node becomes a topic level and part of the ids, so other characters turn into '_':
    // "lumatick" on "pi.local" gives "lumatick_pi_local".
    node.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{node}},
        {QStringLiteral("name"), QStringLiteral("%1 on %2").arg(binding_.deviceName, hostName_)},
        {QStringLiteral("model"), binding_.deviceName},
        {QStringLiteral("manufacturer"), QStringLiteral("panelworks")},
        {QStringLiteral("sw_version"), QStringLiteral(PANEL_VERSION)},
    };
    for (const DiscoveredEntity& e : binding_.entities) {
        // A copy, so the binding's own configs stay as they were for the next connect.
        QJsonObject config = e.config;
        config[QStringLiteral("~")] = base();
        config[QStringLiteral("unique_id")] = node + '_' + e.objectId;
        config[QStringLiteral("object_id")] = node + '_' + e.objectId;
        config[QStringLiteral("availability_topic")] = QStringLiteral("~/availability");
        config[QStringLiteral("device")] = device;
        publish(QStringLiteral("homeassistant/%1/%2/%3/config").arg(e.component, node, e.objectId),
                QJsonDocument(config).toJson(QJsonDocument::Compact), true);
    }
}

void MqttClient::onMessage(const mosquitto_message& message) {
    // The payload is not NUL-terminated; its length has to be passed along.
    const QByteArray payload(static_cast<const char*>(message.payload), message.payloadlen);
    handle(QString::fromUtf8(message.topic), payload);
}

// With the base "lumatick", "lumatick/text" is looked up as "text", and the first command of that
// name decides. A topic outside the base or without a command returns false with no report; only a
// refused payload is reported.
bool MqttClient::handle(const QString& topic, const QByteArray& payload) {
    const QString prefix = base() + '/';
    if (!topic.startsWith(prefix)) return false;
    const QString own = topic.mid(prefix.size());
    for (const auto& [name, handler] : binding_.commands) {
        if (name != own) continue;
        QString why;
        // Exactly 65536 bytes still pass. The size is checked first, so an oversized payload is
        // never decoded.
        if (payload.size() > kMaxPayload) {
            why = QStringLiteral("longer than 64 KiB (%1 bytes)").arg(payload.size());
        } else {
            // Decoded only to find errors; the handler gets the original bytes. Stateless makes a
            // sequence cut off at the end count as an error, where a stateful decoder would wait
            // for the rest.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            (void)QString(decoder(payload));
            if (decoder.hasError())
                why = QStringLiteral("not valid UTF-8");
            else
                why = handler(payload);
        }
        if (why.isEmpty()) return true;
        report_(QStringLiteral("MQTT: %1: ignored: %2").arg(topic, why));
        return false;
    }
    return false;
}

}  // namespace app
