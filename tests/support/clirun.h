#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace opx::test {

// What a run of opx-cli printed and returned.
struct CliRun {
    int code = -1;  // -1 when the tool crashed or had to be killed
    QString out, err;
};

// Runs the command-line tool built with the tests (OPX_CLI) and waits for it,
// in the given working folder or the test's own. A run that has not ended
// after timeoutMs is killed.
inline CliRun runCli(const QStringList& args, const QString& workDir = QString(), int timeoutMs = 30000)
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(OPX_CLI), args);
    const bool ended = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    return {ended ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace opx::test
