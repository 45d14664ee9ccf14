// Datagrams of the practice system: arbitrary bytes as the socket receives
// them. The shown text is short, free of control characters but its line end,
// and the request marker is found wherever it stands.
#include "core/common/codepage.h"
#include "core/practice_sync/notify.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const opx::SyncDatagram d = opx::syncDatagram(bytes);
    if (d.empty != bytes.isEmpty())
        __builtin_trap();
    if (d.empty) {
        if (!d.shown.isEmpty() || d.request)
            __builtin_trap();
        return 0;
    }
    const QString head = QStringLiteral("SyncAnforderung: ");
    if (!d.shown.startsWith(head) || !d.shown.endsWith(QStringLiteral("\r\n")))
        __builtin_trap();
    const QStringView text = QStringView(d.shown).mid(head.size(), d.shown.size() - head.size() - 2);
    if (text.size() > opx::kSyncShownChars + 3)
        __builtin_trap();
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            __builtin_trap();
    if (d.request != opx::fromCp1252(bytes).contains(QStringLiteral("<END>")))
        __builtin_trap();
    return 0;
}
