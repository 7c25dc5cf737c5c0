#pragma once
// Lumatick on the virtual line with its MQTT client on the window's event
// loop: the client made for a URL, the loop run until something holds (the
// line's clock jumping meanwhile), and what the client reports kept.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/mqtt_client.h"
#include "ticker/ticker_network.h"
#include "ticker_bench.h"

namespace testing_support {

struct LumatickOnMqtt : TickerBench {
    ~LumatickOnMqtt() override { client.reset(); }

    void connectTo(const QString& url) {
        app::MqttSettings settings;
        QString why;
        settings.url = *app::parseMqttUrl(url, QStringLiteral("lumatick"), why);
        client =
            std::make_unique<app::MqttClient>(settings, QStringLiteral("lumatick"), ticker::tickerNetwork(*window, 100),
                                              [this](const QString& m) { reports.push_back(m); });
    }

    // Runs the window's event loop (and the line on its virtual clock)
    // until `done`, at most `ms` of real time.
    bool waitFor(const std::function<bool()>& done, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            idle();
        }
        return true;
    }
    // A little of the window's event loop, and the line on its virtual clock.
    void idle() {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        // The line's clock runs ahead of the real one: a scroll step of
        // 100 ms passes in a few real milliseconds.
        runUntil(now() + 20 * platform::kMillisecond);
    }
    bool panelShows(int code) const {
        for (int c = 0; c < 7; ++c)
            if (device.rows(c) != glyphRows(code, c)) return false;
        return true;
    }

    std::unique_ptr<app::MqttClient> client;
    std::vector<QString> reports;
};

}  // namespace testing_support
