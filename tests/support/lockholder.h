#pragma once

#include <QProcess>
#include <QString>

namespace opx::test {

// Runs the lock_holder helper, which keeps a program folder's instance lock
// from another process until it is released or killed.
class LockHolder {
public:
    explicit LockHolder(const QString& folder)
    {
        m_proc.start(QStringLiteral(OPX_LOCK_HOLDER), {folder});
        m_proc.waitForStarted();
        m_proc.waitForReadyRead(10000);
        m_state = QString::fromLatin1(m_proc.readAllStandardOutput()).trimmed();
    }
    ~LockHolder() { kill(); }

    bool locked() const { return m_state == QStringLiteral("locked"); }
    void release()
    {
        m_proc.closeWriteChannel();
        m_proc.waitForFinished(10000);
    }
    void kill()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
    }

private:
    QProcess m_proc;
    QString m_state;
};

}  // namespace opx::test
