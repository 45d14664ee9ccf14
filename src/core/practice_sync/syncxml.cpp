#include "core/practice_sync/sync.h"

namespace opx {

SyncOutcome fncSyncXML(AppContext&, SyncHost&, const QString&)
{
    return {};  // in progress
}

int fncSyncCheckPersXml(AppContext&, SyncHost&, const QString&, const QString&, const QString&)
{
    return 0;  // in progress
}

}  // namespace opx
