#include "levels/tapstep_network.h"

#include <QJsonArray>
#include <QRadioButton>
#include <memory>

namespace levels {

app::NetworkBinding tapstepNetwork(TapstepWindow& window) {
    TapstepWindow* w = &window;
    auto publish = std::make_shared<std::function<void(const QJsonObject&)>>();
    const auto send = [w, publish] {
        if (!*publish) return;
        QJsonValue position;
        for (int k = 0; k < LevelTable::kPositions; ++k)
            if (w->Option1(k)->isChecked()) position = QString::number(k);
        (*publish)(QJsonObject{{QStringLiteral("position"), position}});
    };
    app::NetworkBinding b;
    b.deviceName = QStringLiteral("Tapstep");
    b.commands = {
        {QStringLiteral("position/set"),
         [w, send](const QByteArray& p) {
             const QByteArray t = p.trimmed();
             if (t.size() != 1 || t[0] < '0' || t[0] > '8') return QStringLiteral("the position is 0 to 8");
             const int k = t[0] - '0';
             w->Option1(k)->setChecked(true);
             w->Option1_Click(k);
             send();
             return QString();
         }},
    };
    QJsonArray options;
    for (int k = 0; k < LevelTable::kPositions; ++k) options.append(QString::number(k));
    b.entities = {
        {QStringLiteral("select"), QStringLiteral("position"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("Position")},
                     {QStringLiteral("command_topic"), QStringLiteral("~/position/set")},
                     {QStringLiteral("state_topic"), QStringLiteral("~/state")},
                     {QStringLiteral("value_template"), QStringLiteral("{{ value_json.position }}")},
                     {QStringLiteral("options"), options}}},
    };
    b.watchState = [w, publish, send](std::function<void(const QJsonObject&)> f) {
        *publish = std::move(f);
        // A click on the window is a change too; this runs after the window's own handler.
        for (int k = 0; k < LevelTable::kPositions; ++k)
            QObject::connect(w->Option1(k), &QRadioButton::clicked, w, send);
        send();
    };
    return b;
}

}  // namespace levels
