/*
 * Implements the position dialog. It fills the group and settlement-type lists, loads the position
 * with its row version and keeps a snapshot of the shown fields in m_loaded. Saving passes the
 * typed fields and that snapshot to fncKassPosSave. On success the key and the new version become
 * the snapshot; on failure the dialog reloads or, for a removed position, closes. Closing compares
 * the fields with the snapshot to decide whether to ask about saving. fncDlgStKassPosDet sets both
 * keys, calls load and runs the dialog modally.
 */
#include "ui/masterdata/frmstkassposdet.h"

#include "core/common/context.h"
#include "core/data/lookup.h"
#include "core/masterdata/funds.h"
#include "ui/common/controls.h"
#include "ui/common/dropdown.h"
#include "ui/common/unsaved.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace opx::ui {

frmStKassPosDet::frmStKassPosDet(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmStKassPosDet"));
    m_txPOSNR = makeLineEdit(this, "txPOSNR", 10);
    m_txKBEZ = makeLineEdit(this, "txKBEZ", 10);
    m_txFLGNR = makeLineEdit(this, "txFLGNR", 10);
    m_txBEZ = makeLineEdit(this, "txBEZ", 50);
    m_mxTARIFNETTO = makeLineEdit(this, "mxTARIFNETTO", 15);
    m_mxSBBRUTTO = makeLineEdit(this, "mxSBBRUTTO", 15);
    m_mxMAXKABRUTTO = makeLineEdit(this, "mxMAXKABRUTTO", 15);
    // Amounts are right aligned.
    for (QLineEdit* amount : {m_mxTARIFNETTO, m_mxSBBRUTTO, m_mxMAXKABRUTTO})
        amount->setAlignment(Qt::AlignRight);
    m_cbKZNOSB = makeCheckBox(this, "cbKZNOSB", QStringLiteral("Keinen Selbstbehalt berechnen"));
    m_txMWSTSATZ = makeLineEdit(this, "txMWSTSATZ", 10);
    // This value stays when no position is loaded, and it becomes part of the snapshot, so on its
    // own it does not count as a change.
    m_txMWSTSATZ->setText(QStringLiteral("20"));
    m_txANZ = makeLineEdit(this, "txANZ", 10);
    m_ddGRP = makeDropDown(this, "ddGRP");
    m_ddVART = makeDropDown(this, "ddVART");
    m_txEXTID = makeLineEdit(this, "txEXTID", 10);
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    m_sfOK->setDefault(true);
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Abbrechen"));
    buildLayout();
    connect(m_sfOK, &QPushButton::clicked, this, &frmStKassPosDet::sfOK_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);
}

void frmStKassPosDet::buildLayout()
{
    auto* g = new QGridLayout;
    int row = 0;
    addLabelledField(g, row++, 0, QStringLiteral("PosNr:"), m_txPOSNR);
    addLabelledField(g, row++, 0, QStringLiteral("KurzBez:"), m_txKBEZ);
    addLabelledField(g, row++, 0, QStringLiteral("Sort:"), m_txFLGNR);
    addLabelledField(g, row++, 0, QStringLiteral("Bezeichnung:"), m_txBEZ, 2);
    // The lambda places the label and field in columns 0 and 1 and the hint in column 2. It
    // captures row by reference, so the row count carries on past each call.
    const auto amountRow = [&](const QString& label, QLineEdit* field, const QString& kind) {
        addLabelledField(g, row, 0, label, field);
        g->addWidget(new QLabel(kind, this), row++, 2);
    };
    amountRow(QStringLiteral("Tarif:"), m_mxTARIFNETTO, QStringLiteral("(Netto)"));
    amountRow(QStringLiteral("Selbstbehalt:"), m_mxSBBRUTTO, QStringLiteral("(Brutto)"));
    amountRow(QStringLiteral("Max. Kassenanteil:"), m_mxMAXKABRUTTO, QStringLiteral("(Brutto)"));
    g->addWidget(m_cbKZNOSB, row++, 1, 1, 2);
    addLabelledField(g, row++, 0, QStringLiteral("MWSt:"), m_txMWSTSATZ);
    addLabelledField(g, row++, 0, QStringLiteral("Anzahl:"), m_txANZ);
    addLabelledField(g, row++, 0, QStringLiteral("Gruppe:"), m_ddGRP, 2);
    // Built like amountRow, but with a code hint instead of an amount kind.
    addLabelledField(g, row, 0, QStringLiteral("Verrechnunsart:"), m_ddVART);
    g->addWidget(new QLabel(QStringLiteral("(VART)"), this), row++, 2);
    addLabelledField(g, row++, 0, QStringLiteral("Externe ID:"), m_txEXTID);
    g->setColumnMinimumWidth(1, 140);
    m_txBEZ->setMinimumWidth(320);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfExit);

    auto* all = new QVBoxLayout(this);
    all->addLayout(g);
    all->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    all->setSizeConstraint(QLayout::SetFixedSize);
}

void frmStKassPosDet::load()
{
    // The caption shows the position key, 0 for a new position.
    setWindowTitle(QStringLiteral("Kassenposition ") + QString::number(fKASSLEISTID));
    // The lists are filled before fncReq so that setDropDownCode finds the stored codes among
    // their entries.
    fncDDFillbyCTab(m_ddGRP, codetables::kGRP, QStringLiteral("0"));
    fncDDFillbySQL(m_ctx, m_ddVART, QStringLiteral("SELECT VART, BEZ FROM SV_VART ORDER BY VART"), {},
                   QStringLiteral("0"));
    fncReq();
}

void frmStKassPosDet::fncReq()
{
    // Stays 0 when no position is loaded.
    int version = 0;
    if (const std::optional<FundPositionForm> f = fncKassPosLoad(m_ctx, fKASSLEISTID, &version))
        putFields(*f);
    // The snapshot is read back from the widgets rather than taken from f. It therefore matches
    // exactly what fields() returns later, including defaults and drop-down codes.
    m_loaded = {fields(), version};
}

void frmStKassPosDet::putFields(const FundPositionForm& f)
{
    setFieldText(m_txPOSNR, f.posNr);
    setFieldText(m_txKBEZ, f.kbez);
    setFieldText(m_txFLGNR, f.flgNr);
    setFieldText(m_txBEZ, f.bez);
    setFieldText(m_mxTARIFNETTO, f.tarifNetto);
    setFieldText(m_mxSBBRUTTO, f.sbBrutto);
    setFieldText(m_mxMAXKABRUTTO, f.maxKaBrutto);
    m_cbKZNOSB->setChecked(f.kzNoSb);
    setFieldText(m_txMWSTSATZ, f.mwstSatz);
    setFieldText(m_txANZ, f.anz);
    setDropDownCode(m_ddGRP, f.grp);
    setDropDownCode(m_ddVART, f.vart);
    setFieldText(m_txEXTID, f.extId);
}

FundPositionForm frmStKassPosDet::fields() const
{
    FundPositionForm f;
    f.posNr = m_txPOSNR->text();
    f.kbez = m_txKBEZ->text();
    f.flgNr = m_txFLGNR->text();
    f.bez = m_txBEZ->text();
    f.tarifNetto = m_mxTARIFNETTO->text();
    f.sbBrutto = m_mxSBBRUTTO->text();
    f.maxKaBrutto = m_mxMAXKABRUTTO->text();
    f.kzNoSb = m_cbKZNOSB->isChecked();
    f.mwstSatz = m_txMWSTSATZ->text();
    f.anz = m_txANZ->text();
    f.grp = dropDownCode(m_ddGRP);
    f.vart = dropDownCode(m_ddVART);
    f.extId = m_txEXTID->text();
    return f;
}

bool frmStKassPosDet::fncSave()
{
    const FundPositionForm typed = fields();
    const FundPositionSaveResult r = fncKassPosSave(m_ctx, fKASSID, fKASSLEISTID, typed, m_loaded);
    // On failure the snapshot is kept, so the fields still count as changed unless fncReq replaces
    // them. done(Rejected) closes without going through the reject override, so no question about
    // unsaved fields follows.
    if (!r.ok) {
        // A position removed meanwhile has nothing to load again: the dialog closes.
        if (r.reload && r.outcome == SaveOutcome::Removed)
            done(QDialog::Rejected);
        else if (r.reload)
            fncReq();
        return false;
    }
    // After a save of a new position the key is the stored one, so the result and any later save
    // refer to that position.
    fKASSLEISTID = r.kassLeistId;
    // The typed fields become the snapshot, so closing right after finds nothing changed.
    m_loaded = {typed, r.rowVersion};
    return true;
}

void frmStKassPosDet::sfOK_Click()
{
    if (!fncSave())
        return;
    m_sfOK->setEnabled(false);
    accept();
}

void frmStKassPosDet::reject()
{
    // Changes are judged against the snapshot, so a reload or a save resets what counts as
    // changed.
    closeAsking(*this, m_ctx.prompter(), fields() != m_loaded.fields, [this] { return fncSave(); });
}

StKassPosDetResult fncDlgStKassPosDet(AppContext& ctx, StKassPosDetInput input, QWidget* parent)
{
    frmStKassPosDet dlg(ctx, parent);
    dlg.fKASSID = input.kassId;
    dlg.fKASSLEISTID = input.kassLeistId;
    dlg.load();
    // saved is true only when the dialog was accepted; the key is returned however the dialog
    // closed.
    const bool saved = dlg.exec() == QDialog::Accepted;
    return {.kassLeistId = dlg.fKASSLEISTID, .saved = saved};
}

}  // namespace opx::ui
