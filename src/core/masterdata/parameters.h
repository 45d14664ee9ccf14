#pragma once

namespace opx {

class AppContext;

// "&Entfernen" of the parameter screen: global rows (workstation 0) and
// parameter 200 are not removed; otherwise asks and on Yes deletes the local
// row. True when deleted.
bool fncParRemoveLocal(AppContext& ctx, int workstation, int number);

}  // namespace opx
