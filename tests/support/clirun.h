#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace opx::test {

// What a run of opx-cli printed and returned.
struct CliRun {
    int code = -1;
    QString out, err;
};

// Runs the command-line tool built with the tests (OPX_CLI) and waits for it,
// in the given working folder or the test's own.
inline CliRun runCli(const QStringList& args, const QString& workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(OPX_CLI), args);
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace opx::test
