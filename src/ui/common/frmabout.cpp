/*
 * Builds the "Info" dialog: the context's title in an enlarged bold font, a fixed description
 * line, and the program path taken from the settings, closed with OK. fncDlgAbout shows it modally
 * and returns an empty result. fncAnzOpenForm counts the visible top-level windows, judging only
 * by their object names.
 */
#include "ui/common/frmabout.h"

#include "core/common/context.h"
#include "core/common/settingkeys.h"
#include "ui/common/controls.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace opx::ui {

frmAbout::frmAbout(AppContext& ctx, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Info"));
    m_lbTitel = new QLabel(ctx.title(), this);
    m_lbTitel->setObjectName(QStringLiteral("lbTitel"));
    QFont heading = m_lbTitel->font();
    // Example: a 10-point font becomes 16-point bold.
    heading.setPointSizeF(heading.pointSizeF() * 1.6);
    heading.setBold(true);
    m_lbTitel->setFont(heading);
    m_lbBeschreibung = new QLabel(QStringLiteral("Lentavera"), this);
    m_lbBeschreibung->setObjectName(QStringLiteral("lbBeschreibung"));
    m_lbPfad = new QLabel(QStringLiteral("Pfad: ") + QDir::toNativeSeparators(ctx.setting(setting::AppPath)), this);
    m_lbPfad->setObjectName(QStringLiteral("lbPfad"));
    // The path can be selected with the mouse, so it can be copied.
    m_lbPfad->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    // OK is the default button, so Enter in the dialog closes it.
    m_sfOK->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_sfOK);
    auto* all = new QVBoxLayout(this);
    all->addWidget(m_lbTitel);
    all->addWidget(m_lbBeschreibung);
    all->addSpacing(m_lbPfad->fontMetrics().height());
    all->addWidget(m_lbPfad);
    all->addLayout(buttons);
    // The dialog takes the size of its contents and cannot be resized.
    all->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_sfOK, &QPushButton::clicked, this, &QDialog::accept);
}

AboutResult fncDlgAbout(AppContext& ctx, AboutInput, QWidget* parent)
{
    frmAbout window(ctx, parent);
    // The exec result is ignored and the input is unused; the dialog returns nothing.
    window.exec();
    return {};
}

int fncAnzOpenForm()
{
    int count = 0;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        const QString name = w->objectName();
        // The program's windows are named "frm..."; message boxes and the
        // platform's dialogs are not counted.
        if (w->isVisible() && name.startsWith(QStringLiteral("frm")) && name != QStringLiteral("frmMain") &&
            name != QStringLiteral("frmAbout"))
            ++count;
    }
    return count;
}

}  // namespace opx::ui
