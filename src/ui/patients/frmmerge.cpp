/*
 * Lets the user pick one patient out of a list of candidates in a modal dialog and hands that
 * patient's number back. fncDlgMerge fills fInfo and fPatList, then calls load to show them with
 * the first row current, then runs the dialog. sfOK_Click stores the number of the current row in
 * fPID and accepts; sfExit_Click sets fPID to 0 and rejects. Return or Enter on the grid is caught
 * by the event filter and treated as OK.
 */
#include "ui/patients/frmmerge.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/patients/patientlist.h"
#include "ui/common/controls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace opx::ui {

frmMerge::frmMerge(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmMerge"));
    setWindowTitle(QStringLiteral("OPX Patientenzusammenführung"));
    m_lbInfo = new QLabel(this);
    m_lbInfo->setObjectName(QStringLiteral("lbInfo"));
    m_lbInfo->setWordWrap(true);
    m_model = new PatientListModel(this);
    m_gdPat = makeGrid(this, "gdPat", QStringLiteral("Patienten"));
    m_gdPat->setModel(m_model);
    m_lbInfo->setBuddy(m_gdPat);
    m_gdPat->horizontalHeader()->setStretchLastSection(false);
    m_gdPat->horizontalHeader()->setSectionResizeMode(PatientListModel::PNAME, QHeaderView::Stretch);
    m_gdPat->horizontalHeader()->setSectionResizeMode(PatientListModel::PID, QHeaderView::ResizeToContents);
    m_gdPat->horizontalHeader()->setSectionResizeMode(PatientListModel::PGEBDC10, QHeaderView::ResizeToContents);
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    m_sfOK->setDefault(true);
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Beenden"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfExit);
    auto* all = new QVBoxLayout(this);
    all->addWidget(m_lbInfo);
    all->addWidget(m_gdPat, 1);
    all->addLayout(buttons);
    resize(520, 320);

    m_gdPat->installEventFilter(this);
    connect(m_sfOK, &QPushButton::clicked, this, &frmMerge::sfOK_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &frmMerge::sfExit_Click);
}

void frmMerge::load()
{
    // The text at the top says what the list is for; it names the grid.
    m_lbInfo->setText(fInfo);
    // An empty fInfo would leave the grid with no name for assistive tools, so the grid falls back
    // to its own caption.
    m_gdPat->setAccessibleName(fInfo.isEmpty() ? QStringLiteral("Patienten") : fInfo);
    m_model->setRows(fPatList);
    // With no candidates no row becomes current, so OK then logs error 3021 and the dialog stays
    // open.
    if (m_model->rowCount() > 0)
        m_gdPat->setCurrentIndex(m_model->index(0, 0));
    m_gdPat->setFocus();
}

void frmMerge::sfOK_Click()
{
    const QModelIndex current = m_gdPat->currentIndex();
    if (!current.isValid()) {
        m_ctx.errlog().fncErr(QStringLiteral("frmMerge/sfOK_Click"), QStringLiteral("3021/Kein aktueller Datensatz."));
        return;
    }
    fPID = m_model->pidAt(current.row());
    accept();
}

void frmMerge::sfExit_Click()
{
    // Cancelling always hands back 0, whatever fPID held before.
    fPID = 0;
    reject();
}

bool frmMerge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_gdPat && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sfOK_Click();
            // Returning true keeps the key from the grid and from the default button, so OK runs
            // once per key press.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

MergeResult fncDlgMerge(AppContext& ctx, MergeInput input, QWidget* parent)
{
    frmMerge dlg(ctx, parent);
    dlg.fInfo = input.info;
    dlg.fPatList = std::move(input.patients);
    dlg.load();
    dlg.exec();
    // The result of exec is not looked at. fPID alone tells OK (a number) apart from Beenden or
    // closing the window (0).
    return {.pid = dlg.fPID};
}

}  // namespace opx::ui
