/*
 * Returns a fill callback that reads the billing file block by block into a
 * FileCheckDocumentBuilder and calls grown() as soon as a second page exists, then whenever 200 ms
 * have passed since the last call. Once grown() gives false, later blocks are skipped, though
 * reading runs on.
 */
#include "ui/responses/filecheckview.h"

#include "core/common/context.h"
#include "core/responses/filecheck.h"
#include "core/responses/filecheckprint.h"

#include <QElapsedTimer>

namespace opx::ui {

namespace {

// How often a preview being filled shows what was added.
constexpr qint64 kFillStepMs = 200;

}  // namespace

DruckFill fileCheckFill(AppContext& ctx, const QString& path)
{
    return [&ctx, path](print::Document& doc, const std::function<bool()>& grown) {
        FileCheckDocumentBuilder builder(doc);
        QElapsedTimer sinceShown;
        sinceShown.start();
        bool going = true;
        bool firstShown = false;
        const FileCheckStatus status = fncDHHRead(ctx, path, [&](const FileCheckBlock& block) {
            if (!going)
                return;
            builder.add(block);
            // More than one page means the first one is full and can be shown.
            const bool firstPage = !firstShown && doc.pageCount() > 1;
            if (firstPage || sinceShown.elapsed() >= kFillStepMs) {
                going = grown();
                firstShown = true;
                sinceShown.restart();
            }
        });
        builder.finish();
        // The document counts as complete only when the file was read and the window never closed.
        return status == FileCheckStatus::Read && going;
    };
}

}  // namespace opx::ui
