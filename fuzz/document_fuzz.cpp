// Stored printouts: arbitrary bytes loaded as a document and its first page
// rendered.
#include "core/common/error.h"
#include "core/print/document.h"
#include "fuzzsupport.h"

#include <QFile>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_document";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    static opx::fuzz::FuzzContext setup;
    (void)offscreen;
    const QString path = QDir(setup.dir.path()).filePath(QStringLiteral("input.vs"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        __builtin_trap();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    try {
        const opx::print::Document doc = opx::print::Document::load(path);
        if (doc.pageCount() > 0)
            (void)doc.pageImage(0, 4);
        (void)doc.find(QStringLiteral("a"));
    } catch (const opx::OpxError&) {
        // A damaged or unknown document is refused with its text.
    }
    return 0;
}
