/*
 * The admin window has a reset button and a close button. A successful fncResetBewegungsdaten sets
 * a flag, which fncDlgStAdmin reads once the modal run ends. The password window comes first, and
 * the text it returns decides whether the admin window opens at all.
 */
#include "ui/common/frmstadmin.h"

#include "core/shell/admin.h"
#include "ui/common/controls.h"
#include "ui/common/frmdlgpwd.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace opx::ui {

frmStAdmin::frmStAdmin(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmStAdmin"));
    setWindowTitle(QStringLiteral("Admin"));
    m_sfReset = makeButton(this, "sfReset", QStringLiteral("Reset Bewegungsdaten"));
    m_sfBeenden = makeButton(this, "sfBeenden", QStringLiteral("&Beenden"));
    auto* all = new QVBoxLayout(this);
    all->addWidget(m_sfReset);
    all->addWidget(m_sfBeenden);
    all->setSizeConstraint(QLayout::SetFixedSize);
    m_sfReset->setMinimumWidth(m_sfReset->fontMetrics().averageCharWidth() * 32);

    connect(m_sfReset, &QPushButton::clicked, this, &frmStAdmin::sfReset_Click);
    connect(m_sfBeenden, &QPushButton::clicked, this, &QDialog::accept);
}

void frmStAdmin::sfReset_Click()
{
    // The flag is only ever set, so a failed reset after a successful one still reports resetDone.
    if (fncResetBewegungsdaten(m_ctx))
        m_resetDone = true;
}

StAdminResult fncDlgStAdmin(AppContext& ctx, StAdminInput, QWidget* parent)
{
    // A password that does not match returns the default result, with opened and resetDone both
    // false.
    if (!adminPasswordMatches(ctx, fncDlgPWD(ctx, {}, parent).text))
        return {};
    frmStAdmin window(ctx, parent);
    window.exec();
    return {.opened = true, .resetDone = window.resetDone()};
}

}  // namespace opx::ui
