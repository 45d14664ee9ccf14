// Fund response files: arbitrary bytes read into the report.
#include "core/responses/responses.h"
#include "fuzzsupport.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static opx::fuzz::FuzzContext setup;
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The buffer is handed over without being opened, and the file name given is only the name the
    // report is made under.
    const opx::HRReadResult result = opx::fncHRRead(setup.ctx, buffer, QStringLiteral("HR.dat"));
    (void)result.report.plainText();
    return 0;
}
