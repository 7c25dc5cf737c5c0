// The MQTT client while the name server takes its time (out of reach, a
// lookup takes seconds): each attempt to connect runs on a thread of its
// own, so the window goes on meanwhile, and a client that ends during a
// lookup leaves it to finish alone. No broker: the port is a free one, so
// every attempt that gets as far as connecting is refused.

#include <dlfcn.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "app/mqtt_client.h"
#include "lumatick_on_mqtt.h"
#include "mqtt_broker.h"

using testing_support::LumatickOnMqtt;
using testing_support::MosquittoBroker;

namespace {

// The name server as slow as a test wants: a lookup of "slow.test" waits
// until the test opens the gate, then goes on as one of 127.0.0.1.
struct SlowLookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int waiting = 0, done = 0;
    void setOpen(bool o) {
        std::lock_guard lock(mutex);
        open = o;
        changed.notify_all();
    }
    int waitingNow() {
        std::lock_guard lock(mutex);
        return waiting;
    }
    int doneNow() {
        std::lock_guard lock(mutex);
        return done;
    }
};
SlowLookup slowLookup;

struct SlowlyLookedUp : LumatickOnMqtt {
    SlowlyLookedUp() { connectTo(QStringLiteral("mqtt://slow.test:%1").arg(port)); }

    const int port = MosquittoBroker::freePort();
};

}  // namespace

// Defined in the test program, it stands in for the C library's in every
// library the program loads (libmosquitto's lookups among them).
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const bool slow = node && std::strcmp(node, "slow.test") == 0;
    if (slow) {
        std::unique_lock lock(slowLookup.mutex);
        ++slowLookup.waiting;
        // wait_until on the system clock: a wait ThreadSanitizer follows.
        slowLookup.changed.wait_until(lock, std::chrono::system_clock::now() + std::chrono::seconds(10),
                                      [] { return slowLookup.open; });
        --slowLookup.waiting;
        node = "127.0.0.1";
    }
    const int rc = real(node, service, hints, res);
    if (slow) {
        std::lock_guard lock(slowLookup.mutex);
        ++slowLookup.done;
    }
    return rc;
}

TEST(MqttLookup, AHostLookedUpSlowlyLeavesTheWindowToItsWork) {
    slowLookup.setOpen(false);
    QElapsedTimer started;
    started.start();
    SlowlyLookedUp b;
    ASSERT_TRUE(b.waitFor([&] { return slowLookup.waitingNow() == 1; }));
    EXPECT_LT(started.elapsed(), 2000) << "the window waited for the lookup";
    b.window->symbolEntered(QStringLiteral("h"));
    EXPECT_TRUE(b.waitFor([&] { return b.panelShows('H'); })) << "the window's work goes on";
    EXPECT_FALSE(b.client->connected());
    EXPECT_TRUE(b.reports.empty()) << "nothing to say while the lookup is under way";

    // Once it answers, the attempt's outcome comes back to the window: the
    // free port refuses, which is said once, and the client tries again.
    slowLookup.setOpen(true);
    ASSERT_TRUE(b.waitFor([&] { return !b.reports.empty(); }));
    EXPECT_TRUE(b.reports[0].startsWith(QStringLiteral("MQTT: cannot reach the broker at slow.test:%1").arg(b.port)))
        << b.reports[0].toStdString();
    const int done = slowLookup.doneNow();
    EXPECT_TRUE(b.waitFor([&] { return slowLookup.doneNow() > done; })) << "tried again";
    EXPECT_EQ(b.reports.size(), 1u);
}

TEST(MqttLookup, AClientEndedWhileItsHostIsLookedUpLeavesTheLookupToFinishAlone) {
    slowLookup.setOpen(false);
    const int doneBefore = slowLookup.doneNow();
    {
        SlowlyLookedUp b;
        ASSERT_TRUE(b.waitFor([&] { return slowLookup.waitingNow() == 1; }));
    }  // the program ends while the lookup waits
    slowLookup.setOpen(true);
    QElapsedTimer t;
    t.start();
    while (slowLookup.doneNow() == doneBefore && t.elapsed() < 5000) QTest::qWait(10);
    ASSERT_EQ(slowLookup.doneNow(), doneBefore + 1);
    // The attempt goes on to connect, finds the client gone and frees the
    // library's object: the sanitizers watch it do so.
    QTest::qWait(300);
    QCoreApplication::processEvents();
}
