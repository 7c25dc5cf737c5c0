/*
 * Maps play commands onto the window's start/stop toggle and reports its playing state as JSON;
 * the command handler and the state watcher share one publish slot.
 */
#include "animation/vudi_network.h"

#include <memory>

namespace animation {

app::NetworkBinding vudiNetwork(VudiWindow& window) {
    VudiWindow* w = &window;
    // Shared, so that the copies of send captured below see the function watchState stores later;
    // until then send does nothing.
    auto publish = std::make_shared<std::function<void(const QJsonObject&)>>();
    const auto send = [w, publish] {
        if (*publish) (*publish)(QJsonObject{{QStringLiteral("play"), w->state().playing() ? "ON" : "OFF"}});
    };
    app::NetworkBinding b;
    b.deviceName = QStringLiteral("Vudi");
    b.commands = {
        {QStringLiteral("play/set"),
         [w, send](const QByteArray& p) {
             const QByteArray t = p.trimmed().toUpper();
             if (t != "ON" && t != "OFF") return QStringLiteral("play is ON or OFF");
             // The click toggles, so a second ON must not reach it: it would stop playback. A real
             // change is reported through watchPlaying.
             if ((t == "ON") != w->state().playing())
                 w->ComndPUSK_Click();
             else
                 send();  // unchanged: told again, as the command asked
             return QString();
         }},
    };
    b.entities = {
        {QStringLiteral("switch"), QStringLiteral("play"),
         app::entityConfig(QStringLiteral("Playback"), QStringLiteral("play/set"), QStringLiteral("play"),
                           {{QStringLiteral("payload_on"), QStringLiteral("ON")},
                            {QStringLiteral("payload_off"), QStringLiteral("OFF")}})},
    };
    b.watchState = [w, publish, send](std::function<void(const QJsonObject&)> f) {
        *publish = std::move(f);
        w->watchPlaying([send](bool) { send(); });
        send();
    };
    return b;
}

}  // namespace animation
