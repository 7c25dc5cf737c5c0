/*
 * Ties a Tapstep window to the network: payloads become choices on the window, and choices go back
 * out as a JSON state. A command parses its payload, acts on the window, and returns an empty text
 * or the reason for refusal. The window then calls its level watcher, which collects position and
 * level and publishes them. The binding keeps a plain pointer, so the window must outlive it.
 */
#include "levels/tapstep_network.h"

#include <QJsonArray>
#include <QRadioButton>
#include <memory>

namespace levels {

app::NetworkBinding tapstepNetwork(TapstepWindow& window) {
    TapstepWindow* w = &window;
    // Still empty here: the copies of send made below share it, and publish nothing until
    // watchState fills it in.
    auto publish = std::make_shared<std::function<void(const QJsonObject&)>>();
    const auto send = [w, publish] {
        if (!*publish) return;
        // Stays null unless a button is checked. The level goes out in percent: 455 permille
        // becomes 45.5.
        QJsonValue position;
        for (int k = 0; k < LevelTable::kPositions; ++k)
            if (w->Option1(k)->isChecked()) position = QString::number(k);
        // Nothing chosen yet: nothing is sent, and no level stands.
        const QJsonValue level = position.isNull() ? QJsonValue() : QJsonValue(w->level().permille / 10.0);
        (*publish)(QJsonObject{{QStringLiteral("position"), position}, {QStringLiteral("level"), level}});
    };
    app::NetworkBinding b;
    b.deviceName = QStringLiteral("Tapstep");
    b.commands = {
        {QStringLiteral("position/set"),
         [w, send](const QByteArray& p) {
             const QByteArray t = p.trimmed();
             if (t.size() != 1 || t[0] < '0' || t[0] > '8') return QStringLiteral("the position is 0 to 8");
             const int k = t[0] - '0';
             // Checking a button from code raises no idClicked, so the handler is called directly.
             // The check comes first because the watcher reads the position from the checked
             // button.
             w->Option1(k)->setChecked(true);
             w->Option1_Click(k);
             return QString();
         }},
        {QStringLiteral("level/set"),
         [w](const QByteArray& p) {
             const QByteArray t = p.trimmed();
             const auto level = parseLevel(std::string_view(t.constData(), std::size_t(t.size())));
             if (!level) return QStringLiteral("the level is 10.0 to 90.0, in steps of 0.1");
             w->setLevel(*level);
             return QString();
         }},
    };
    QJsonArray options;
    // The same digits as the state's position, so the select can match them.
    for (int k = 0; k < LevelTable::kPositions; ++k) options.append(QString::number(k));
    b.entities = {
        {QStringLiteral("select"), QStringLiteral("position"),
         app::entityConfig(QStringLiteral("Position"), QStringLiteral("position/set"), QStringLiteral("position"),
                           {{QStringLiteral("options"), options}})},
        {QStringLiteral("number"), QStringLiteral("level"),
         app::entityConfig(QStringLiteral("Level"), QStringLiteral("level/set"), QStringLiteral("level"),
                           {{QStringLiteral("min"), 10},
                            {QStringLiteral("max"), 90},
                            {QStringLiteral("step"), 0.1},
                            {QStringLiteral("mode"), QStringLiteral("box")},
                            {QStringLiteral("unit_of_measurement"), QStringLiteral("%")}})},
    };
    // The window has room for one watcher, so this replaces any earlier one. The level it passes
    // is ignored: send reads the window, which is already up to date.
    b.watchState = [w, publish, send](std::function<void(const QJsonObject&)> f) {
        *publish = std::move(f);
        // Every choice, from the window, the network, --level or standard input.
        w->watchLevel([send](Level) { send(); });
        // Reports at once what already stands, such as a position chosen before the watch began.
        send();
    };
    return b;
}

}  // namespace levels
