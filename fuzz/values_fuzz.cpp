// Date and number texts as they arrive from files and from typing.
#include "core/common/codepage.h"
#include "core/common/values.h"
#include "fuzzsupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// The conversions' results are discarded; each call only has to return. Pad lengths come from size
// % 40, so they range from 0 to 39, and the text serves as its own fill.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The raw bytes become text through fromCp1252 before any conversion sees them.
    const QString text = opx::fromCp1252(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    opx::fuzz::SilentPrompter prompter;
    (void)opx::xDctoDate(text);
    (void)opx::fncDC10toDC6(text);
    (void)opx::fncDC10toDC8(text);
    (void)opx::fncDC8toDC10(text);
    (void)opx::fncDatetoDC8(text);
    (void)opx::xCToD(text);
    (void)opx::LPAD(text, static_cast<int>(size % 40), text);
    (void)opx::RPAD(text, static_cast<int>(size % 40), text);
    // The date is parsed against a fixed reference date so the result does not depend on the day
    // of the run. Its text is then encoded again through toCp1252.
    const opx::ParsedDC10 parsed = opx::fncParsDC10(text, QDate(2024, 12, 5), prompter);
    (void)opx::toCp1252(parsed.text);
    return 0;
}
