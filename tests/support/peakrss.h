#pragma once

// The peak memory of one opx-cli run, measured in a process of its own by the
// small helper peak_rss (a child started straight from a large test process
// would count the test's memory as its own peak).
#include <QProcess>
#include <QString>
#include <QStringList>

namespace opx::test {

// Under AddressSanitizer memory holds shadow and quarantine besides the
// program's own, so a peak measures the sanitizer; such tests skip.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#else
inline constexpr bool kAddressSanitized = false;
#endif

// The exit code and the peak resident memory in kilobytes; code -1 when the
// run could not be measured.
struct PeakRun {
    int code = -1;
    long peakKb = 0;
};

inline PeakRun peakOfCli(const QStringList& arguments, int timeoutMs = 600000)
{
    QProcess p;
    p.start(QStringLiteral(OPX_PEAK_RSS), QStringList{QStringLiteral(OPX_CLI)} + arguments);
    PeakRun run;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return run;
    const QStringList words = QString::fromLatin1(p.readAllStandardOutput()).split(u' ');
    if (words.size() == 4 && words[0] == QLatin1String("exit") && words[2] == QLatin1String("peak")) {
        run.code = words[1].toInt();
        run.peakKb = words[3].trimmed().toLong();
    }
    return run;
}

}  // namespace opx::test
