// Billing files: arbitrary bytes read back record by record.
#include "core/responses/filecheck.h"
#include "fuzzsupport.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static opx::fuzz::FuzzContext setup;
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const opx::FileCheckResult result = opx::fncDHHRead(setup.ctx, buffer);
    // Read, or refused as no billing file with nothing shown.
    if (result.status != opx::FileCheckStatus::Read &&
        (result.status != opx::FileCheckStatus::Refused || !result.blocks.isEmpty()))
        __builtin_trap();
    (void)opx::fileCheckText(result.blocks);
    return 0;
}
