#pragma once

#include <QString>

namespace opx {

class AppContext;

// fncSeqNextVal: the next key of the named sequence in OPX_STSEQ. A missing
// sequence starts at 1000. Drawn with one atomic statement, so two
// workstations never receive the same key. 0 after a reported error.
int fncSeqNextVal(AppContext& ctx, const QString& code);

}  // namespace opx
