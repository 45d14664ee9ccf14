#pragma once

#include "core/store/patientstore.h"

#include <QDate>

#include <optional>

namespace opx {

class AppContext;

// The EU insurance card data of patient pid; none when there is no such
// patient or after an error reported under frmEKVK/fncReq.
std::optional<PatientStore::EuCard> fncEKVKLoad(AppContext& ctx, int pid);

// The card window's save: refuses a card without a state ("00" or empty) or
// without the insurance number, with the window's message, writing nothing;
// otherwise writes the seven columns as given. True when the patient's row
// was written.
bool fncEKVKSave(AppContext& ctx, int pid, const PatientStore::EuCard& card);

// "&Entfernen": asks, and on Yes sets the patient's card columns to null.
// True when they were removed.
bool fncEKVKDel(AppContext& ctx, int pid);

}  // namespace opx
