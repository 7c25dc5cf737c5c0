#pragma once
// A program run to its end, its output and errors as one text; `status` is
// its exit code, or -1 when it crashed or did not finish within two minutes.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

inline QString run(const QString& program, const QStringList& args, int* status) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        *status = -1;
        return "did not finish";
    }
    *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

}  // namespace testing_support
