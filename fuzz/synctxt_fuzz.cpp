// Text synchronisation files: arbitrary bytes split into entries and every
// value into its fields; refused with a reason, or read as they are split.
#include "core/practice_sync/sync.h"
#include "fuzzsupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const opx::SyncTxtEntries entries = opx::parseSyncTxt(bytes);
    for (auto it = entries.values.cbegin(); it != entries.values.cend(); ++it) {
        // An entry is one line: its key and value hold no line break.
        if (it.key().contains(QLatin1Char('\n')) || it.value().contains(QLatin1Char('\n')))
            __builtin_trap();
        if (!entries.has(it.key()) || entries.value(it.key()) != it.value())
            __builtin_trap();
        const qsizetype fields = it.value().count(QLatin1Char('|')) + 1;
        QString joined;
        for (int n = 0; n < fields; ++n)
            joined += (n ? QStringLiteral("|") : QString()) + opx::syncField(it.value(), n);
        if (joined != it.value() || !opx::syncField(it.value(), static_cast<int>(fields)).isEmpty())
            __builtin_trap();
    }
    // A refused file has no entries and names the file; a file read has the
    // entries of the split.
    const opx::SyncTxtRead read = opx::readSyncTxt(QStringLiteral("f.txt"), bytes);
    if (read.refusal.isEmpty() == read.entries.values.isEmpty())
        __builtin_trap();
    if (!read.refusal.isEmpty() && !read.refusal.startsWith(QStringLiteral("Die Synchronisationsdatei f.txt ")))
        __builtin_trap();
    if (read.refusal.isEmpty() && read.entries.values != entries.values)
        __builtin_trap();
    return 0;
}
