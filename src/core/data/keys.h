#pragma once

#include <QString>

namespace opx {

class AppContext;
class Database;

// fncSeqNextVal: the next key of the named sequence in OPX_STSEQ. A missing
// sequence starts at 1000. Drawn with one atomic statement, so two
// workstations never receive the same key. 0 after a reported error.
int fncSeqNextVal(AppContext& ctx, const QString& code);

// Sets the last key handed out by the named sequence, creating the sequence
// when missing, so that the next key drawn is maxKey + 1. Throws OpxError.
void fncSeqSet(Database& db, const QString& code, int maxKey);

}  // namespace opx
