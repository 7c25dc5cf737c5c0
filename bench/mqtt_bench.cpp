// Lumatick on a real mosquitto broker (started here on a free loopback port),
// as the program runs: the MQTT client on the window's event loop, the scan
// on its line thread, the simulated line and panel on the real clock.
//
//   build/bench/mqtt_bench [--benchmark_filter=...]
//
// Latency: a line written to a running `mosquitto_pub -l --nodelay` (one message a
// line) until the simulated panel latches the first column of the new
// symbol, 200 messages one after another. Scan rate: column transfers a
// second (over seven: passes) with no messages, and while text messages
// arrive at 50 a second (each starts the scan again at column 0, so whole
// passes are not what is compared: the scan's own pace is).
//
// Figures are from the simulated line (a model of a 16550-style UART), not
// from hardware.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <vector>

#include "app/mqtt_client.h"
#include "bench_support.h"
#include "platform/loop/line_thread.h"
#include "platform/loop/program_loop.h"
#include "sim/panel_device.h"
#include "sim/simulated_port.h"
#include "tests/mqtt_broker.h"
#include "ticker/ticker_network.h"
#include "ticker/ticker_window.h"

namespace {

using platform::Nanos;
using testing_support::MosquittoBroker;

// Nagle's algorithm off in the broker and in mosquitto_pub, as in the
// program's own client: otherwise a small message can wait for the TCP
// acknowledgement of the one before (up to 40 ms, the kernel's delayed ACK),
// which is the network's time, not the program's.
const QString kNoDelay = QStringLiteral("allow_anonymous true\nset_tcp_nodelay true\n");

// Never asks: the bench sends no dialog command.
struct NoPrompt final : ticker::TextPrompt {
    QString ask(QWidget*, const QString&, const QString&) override { return {}; }
};

void spinFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The program as runApp puts it together, on the simulated line.
struct LumatickOnBroker {
    explicit LumatickOnBroker(int port) : simulated(clock), lineThread(clock) {
        simulated.shareBetweenThreads();
        simulated.attach(&device);
        device.onLatch = [this](const sim::PanelDevice::Latch& l) {
            ++transfers;
            if (l.column == 0) {
                lastColumn0Rows.store(l.rows);
                lastColumn0At.store(clock.now());
            }
        };
        window = std::make_unique<ticker::TickerWindow>(simulated, platform::LoopSite(lineThread, pump),
                                                        std::make_unique<NoPrompt>());
        app::MqttSettings settings;
        QString why;
        settings.url =
            *app::parseMqttUrl(QStringLiteral("mqtt://127.0.0.1:%1").arg(port), QStringLiteral("lumatick"), why);
        client = std::make_unique<app::MqttClient>(settings, QStringLiteral("lumatick"),
                                                   ticker::tickerNetwork(*window, 100), [](const QString&) {});
        lineThread.start([this] { platform::runLoopTurn(lineThread.pump(), *window, [](const std::string&) {}); },
                         [this] { return window->finished(); });
        QElapsedTimer t;
        t.start();
        while (!client->connected() && t.elapsed() < 5000) spinFor(5);
    }
    ~LumatickOnBroker() {
        client.reset();
        window->quit();
        lineThread.join();
        simulated.detachAll();
    }
    std::uint8_t column0(int code) const { return static_cast<std::uint8_t>(window->glyphTable()(code, 0)); }

    platform::SteadyClock clock;
    platform::QtEventPump pump;
    sim::SimulatedPort simulated;
    sim::PanelDevice device;
    platform::LineThread lineThread;
    std::unique_ptr<ticker::TickerWindow> window;
    std::unique_ptr<app::MqttClient> client;
    std::atomic<std::uint8_t> lastColumn0Rows{0xFF};
    std::atomic<Nanos> lastColumn0At{0};
    std::atomic<std::uint64_t> transfers{0};
};

// mosquitto_pub reading messages from its standard input, one a line.
struct Publisher {
    Publisher(int port, const char* topic) {
        process.start(
            MosquittoBroker::program("mosquitto_pub"),
            {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
             QStringLiteral("-t"), QString::fromUtf8(topic), QStringLiteral("-l"), QStringLiteral("--nodelay")});
        process.waitForStarted();
    }
    ~Publisher() {
        process.closeWriteChannel();
        process.waitForFinished(2000);
    }
    void send(const QByteArray& line) {
        process.write(line + '\n');
        process.waitForBytesWritten(100);
    }
    QProcess process;
};

void BM_MqttToFirstLatchedColumn(benchmark::State& state) {
    if (!MosquittoBroker::available()) {
        state.SkipWithError("mosquitto is not installed");
        return;
    }
    MosquittoBroker broker(kNoDelay);
    LumatickOnBroker program(broker.port());
    if (!program.client->connected()) {
        state.SkipWithError("not connected");
        return;
    }
    Publisher publisher(broker.port(), "lumatick/symbol/set");
    // Two symbols whose first columns differ, one after the other.
    const int codes[2] = {'H', 'T'};
    // One message first, not counted: mosquitto_pub connects to the broker
    // only once it has something to send.
    publisher.send("X");
    spinFor(300);
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            const int code = codes[i % 2];
            const std::uint8_t want = program.column0(code);
            const Nanos sent = program.clock.now();
            publisher.send(QByteArray(1, char(code)));
            QElapsedTimer t;
            t.start();
            while (!(program.lastColumn0Rows.load() == want && program.lastColumn0At.load() > sent) &&
                   t.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
            ms.push_back(double(program.lastColumn0At.load() - sent) / 1e6);
            spinFor(5);  // the next message after the panel has settled
        }
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))]; };
    state.counters["messages"] = double(ms.size());
    state.counters["median_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_MqttToFirstLatchedColumn)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ScanRateWhileMessagesArrive(benchmark::State& state) {
    if (!MosquittoBroker::available()) {
        state.SkipWithError("mosquitto is not installed");
        return;
    }
    MosquittoBroker broker(kNoDelay);
    LumatickOnBroker program(broker.port());
    Publisher publisher(broker.port(), "lumatick/text/set");
    publisher.send("warming up");
    spinFor(500);
    const auto rate = [&](int messagesPerSecond) {
        const std::uint64_t t0 = program.transfers.load();
        const Nanos start = program.clock.now();
        int sent = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000) {
            if (messagesPerSecond > 0 && sent * 1000 / messagesPerSecond <= t.elapsed())
                publisher.send(QByteArray("message ") + QByteArray::number(sent++));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        }
        return double(program.transfers.load() - t0) / 7.0 / (double(program.clock.now() - start) / 1e9);
    };
    double quiet = 0, busy = 0;
    for (auto _ : state) {
        quiet = rate(0);
        busy = rate(50);
    }
    state.counters["passes_per_s_quiet"] = quiet;
    state.counters["passes_per_s_50_msgs_per_s"] = busy;
    state.counters["pct_of_quiet"] = 100.0 * busy / quiet;
    if (program.device.badTransfers() != 0) state.SkipWithError("the panel latched bad transfers");
}
BENCHMARK(BM_ScanRateWhileMessagesArrive)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithQt(argc, argv); }
