#include "core/practice_sync/sync.h"

namespace opx {

SyncTxtEntries parseSyncTxt(const QByteArray&)
{
    return {};
}

QString syncField(const QString& value, int n, QChar sep)
{
    const QStringList fields = value.split(sep);
    return n >= 0 && n < fields.size() ? fields.at(n) : QString();
}

SyncOutcome fncSyncTXT(AppContext&, SyncHost&, const QString&)
{
    return {};  // in progress
}

SyncOutcome syncTxtData(AppContext&, SyncHost&, const QString&, const QByteArray&)
{
    return {};  // in progress
}

int fncSyncCheckPers(AppContext&, SyncHost&, const QString&, QChar)
{
    return 0;  // in progress
}

SyncOutcome fncSyncXML(AppContext&, SyncHost&, const QString&)
{
    return {};  // in progress
}

int fncSyncCheckPersXml(AppContext&, SyncHost&, const QString&, const QString&, const QString&)
{
    return 0;  // in progress
}

}  // namespace opx
