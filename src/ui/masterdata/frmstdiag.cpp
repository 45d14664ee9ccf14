/*
 * The diagnosis list and the diagnosis editor. The list fills its rows from fncDiagRows and opens
 * the editor through showDetail, then reloads with the id the editor hands back. The editor loads
 * a diagnosis along with its row version and remembers the loaded fields. Saving hands the typed
 * fields plus that loaded state to fncDiagSave. Closing compares the typed fields with the loaded
 * ones to decide whether to ask about saving.
 */
#include "ui/masterdata/frmstdiag.h"

#include "core/common/context.h"
#include "core/masterdata/diagnoses.h"
#include "ui/common/controls.h"
#include "ui/common/unsaved.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace opx::ui {

frmStDiagList::frmStDiagList(AppContext& ctx, QWidget* parent)
    : MasterList(ctx, "frmStDiagList", QStringLiteral("Liste Diagnosen"), QStringLiteral("Diagnosen"), parent)
{
    m_sfEdit = makeButton(this, "sfEdit", QStringLiteral("&Bearbeiten"));
    m_sfAdd = makeButton(this, "sfAdd", QStringLiteral("&Zufügen"));
    m_sfDel = makeButton(this, "sfDel", QStringLiteral("&Entfernen"));
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("Been&den"));
    placeButtons({m_sfEdit, m_sfAdd, m_sfDel}, m_sfExit);
    setFixedSize(620, 400);

    connect(m_sfEdit, &QPushButton::clicked, this, &frmStDiagList::sfEdit_Click);
    connect(m_sfAdd, &QPushButton::clicked, this, &frmStDiagList::sfAdd_Click);
    connect(m_sfDel, &QPushButton::clicked, this, &frmStDiagList::sfDel_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);

    // The list reaches the editor only through showDetail. By default it opens fncDlgStDiagDet
    // modally over the list.
    showDetail = [this](StDiagDetInput input) { return fncDlgStDiagDet(m_ctx, input, this); };
}

void frmStDiagList::fncReq(int diagId)
{
    std::vector<Row> rows;
    // Each row holds the diagnosis id plus its name and its sort number as text.
    for (const Diagnosis& d : fncDiagRows(m_ctx))
        rows.push_back({d.diagId, {d.bez, QString::number(d.flgNr)}});
    // The id given is handed to showRows with the rows. After a delete it is 0.
    showRows({QStringLiteral("Diagnose"), QStringLiteral("Sortierung")}, rows, diagId, {1});
}

int frmStDiagList::fncDlgDet(int id)
{
    // Id 0 opens an empty editor for a new diagnosis. The id returned is the editor's key when it
    // closes: the saved one after a save, else the one given, which is 0 for a new diagnosis that
    // was cancelled.
    return showDetail({.diagId = id}).diagId;
}

void frmStDiagList::sfEdit_Click()
{
    // currentId is 0 when no row is selected, and then no editor opens.
    if (const int id = currentId(); id != 0)
        fncReq(fncDlgDet(id));
}

void frmStDiagList::sfAdd_Click()
{
    fncReq(fncDlgDet(0));
}

void frmStDiagList::sfDel_Click()
{
    const int id = currentId();
    // The list is reloaded only when the delete reports success.
    if (id != 0 && fncDiagDel(m_ctx, id))
        fncReq(0);
}

StDiagListResult fncDlgStDiagList(AppContext& ctx, StDiagListInput, QWidget* parent)
{
    frmStDiagList dlg(ctx, parent);
    // Rows are loaded before exec, so the window opens already filled.
    dlg.fncReq(0);
    dlg.exec();
    return {};
}

frmStDiagDet::frmStDiagDet(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmStDiagDet"));
    m_txBEZ = makeLineEdit(this, "txBEZ", 255);
    m_txBEZ->setMinimumWidth(380);
    m_txFLGNR = makeLineEdit(this, "txFLGNR", 3);
    // The field is sized to four zeros plus a margin, which holds its three characters.
    m_txFLGNR->setMaximumWidth(m_txFLGNR->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    m_sfOK->setDefault(true);
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Abbrechen"));

    auto* g = new QGridLayout;
    addLabelledField(g, 0, 0, QStringLiteral("Diagnose:"), m_txBEZ);
    addLabelledField(g, 1, 0, QStringLiteral("Sortierung:"), m_txFLGNR);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfExit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(g);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_sfOK, &QPushButton::clicked, this, &frmStDiagDet::sfOK_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);
}

void frmStDiagDet::load()
{
    // A new diagnosis shows key 0 in its title, "Diagnose bearbeiten 0". It skips loading, so its
    // fields stay empty.
    setWindowTitle(QStringLiteral("Diagnose bearbeiten ") + QString::number(fKey));
    if (fKey > 0)
        fncReq();
}

void frmStDiagDet::fncReq()
{
    int version = 0;
    if (const std::optional<DiagnosisForm> f = fncDiagLoad(m_ctx, fKey, &version)) {
        // The maximum length grows to the stored length first. Otherwise setText would cut a
        // longer stored value, and that cut would count as a change.
        m_txBEZ->setMaxLength(std::max(255, static_cast<int>(f->bez.size())));
        m_txBEZ->setText(f->bez);
        m_txFLGNR->setMaxLength(std::max(3, static_cast<int>(f->flgNr.size())));
        m_txFLGNR->setText(f->flgNr);
    }
    // m_loaded is set even when nothing was loaded. The fields are then taken as they stand, with
    // version 0.
    m_loaded = {{m_txBEZ->text(), m_txFLGNR->text()}, version};
}

bool frmStDiagDet::fncSave()
{
    const DiagnosisForm typed{m_txBEZ->text(), m_txFLGNR->text()};
    const DiagnosisSaveResult r = fncDiagSave(m_ctx, fKey, typed, m_loaded);
    // On failure, a reload with outcome Removed closes the dialog as rejected. Any other reload
    // fills the fields again from the store, replacing what was typed. Without a reload, the typed
    // text stays.
    if (!r.ok) {
        // A diagnosis removed meanwhile has nothing to load again: the dialog closes.
        if (r.reload && r.outcome == SaveOutcome::Removed)
            done(QDialog::Rejected);
        else if (r.reload)
            fncReq();
        return false;
    }
    // The key returned by the save becomes fKey, which is what fncDlgStDiagDet hands back to the
    // list. m_loaded takes the typed fields, so a later close finds no changes.
    fKey = r.diagId;
    m_loaded = {typed, r.rowVersion};
    return true;
}

void frmStDiagDet::sfOK_Click()
{
    if (fncSave())
        accept();
}

void frmStDiagDet::reject()
{
    const DiagnosisForm typed{m_txBEZ->text(), m_txFLGNR->text()};
    // No discard action is passed, so Nein just closes without saving.
    closeAsking(*this, m_ctx.prompter(), typed != m_loaded.fields, [this] { return fncSave(); });
}

void frmStDiagDet::keyPressEvent(QKeyEvent* event)
{
    // F10 acts as the OK button.
    if (event->key() == Qt::Key_F10) {
        sfOK_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

StDiagDetResult fncDlgStDiagDet(AppContext& ctx, StDiagDetInput input, QWidget* parent)
{
    frmStDiagDet dlg(ctx, parent);
    dlg.fKey = input.diagId;
    dlg.load();
    // Accepted comes from OK after a successful save, or from Ja in the close question when its
    // save succeeded.
    const bool saved = dlg.exec() == QDialog::Accepted;
    // diagId stays 0 for a new diagnosis that was never saved.
    return {.diagId = dlg.fKey, .saved = saved};
}

}  // namespace opx::ui
