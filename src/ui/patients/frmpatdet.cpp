/*
 * Edits one patient and the person the patient is co-insured with in a modal dialog, then writes
 * the changes back. fncDlgPatDet sets fPID and calls load, which fills the drop-down lists before
 * fncReq puts the stored row into the fields. m_loaded keeps the fields and the row version as
 * last loaded or saved. fncSave hands both to fncPatSave together with the typed fields, and
 * reject compares them with the current fields to decide whether closing must ask. The event
 * filter tidies name and address fields when they are left and checks the two date fields.
 */
#include "ui/patients/frmpatdet.h"

#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/values.h"
#include "core/data/lookup.h"
#include "core/patients/patients.h"
#include "core/store/fundstore.h"
#include "ui/common/controls.h"
#include "ui/common/dropdown.h"
#include "ui/common/frmverlauf.h"
#include "ui/common/unsaved.h"
#include "ui/patients/frmekvk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace opx::ui {

namespace {

// Leaving a field by these reasons is leaving it; a box or another window
// taking the focus for a moment is not.
bool isLeaving(Qt::FocusReason reason)
{
    // Every other reason, such as Tab, a mouse click or a shortcut, counts as leaving.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

frmPatDet::frmPatDet(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmPatDet"));
    m_txPNNAME = makeLineEdit(this, "txPNNAME", 30);
    m_txPVNAME = makeLineEdit(this, "txPVNAME", 15);
    m_txPTITEL = makeLineEdit(this, "txPTITEL", 15);
    m_txPGEBDAT = makeLineEdit(this, "txPGEBDAT", 10);
    m_txPSVNR = makeLineEdit(this, "txPSVNR", 4);
    m_ddPGESCH = makeDropDown(this, "ddPGESCH");
    m_txPSTRASSE = makeLineEdit(this, "txPSTRASSE", 30);
    m_txPPLZ = makeLineEdit(this, "txPPLZ", 9);
    m_txPORT = makeLineEdit(this, "txPORT", 25);
    m_ddSVLKZ = makeDropDown(this, "ddSVLKZ");
    m_txVNNAME = makeLineEdit(this, "txVNNAME", 30);
    m_txVVNAME = makeLineEdit(this, "txVVNAME", 15);
    m_txVTITEL = makeLineEdit(this, "txVTITEL", 15);
    m_txVGEBDAT = makeLineEdit(this, "txVGEBDAT", 10);
    m_txVSVNR = makeLineEdit(this, "txVSVNR", 4);
    m_ddVGESCH = makeDropDown(this, "ddVGESCH");
    m_ddKasse = makeDropDown(this, "ddKasse");
    m_ddSVKAT = makeDropDown(this, "ddSVKAT");
    m_cbREZGEBFREI = makeCheckBox(this, "cbREZGEBFREI", QStringLiteral("kein Selbstbehalt"));

    m_sfCopyPNNAME = makeIconButton(this, "sfCopyPNNAME", style()->standardIcon(QStyle::SP_ArrowDown),
                                    QStringLiteral("Kopiere Nachname von Patient"));
    m_sfDelMV = makeButton(this, "sfDelMV", QStringLiteral("Mitversicherung entfernen"));
    m_sfChkSVPat = makeButton(this, "sfChkSVPat", QStringLiteral("Prüfe"));
    m_sfChkSVHV = makeButton(this, "sfChkSVHV", QStringLiteral("Prüfe"));
    m_sfEKVK = makeButton(this, "sfEKVK", QStringLiteral("&EU-Versichertenkarte"));
    m_sfVerlauf = makeButton(this, "sfVerlauf", QStringLiteral("&Verlauf"));
    m_sfVerlauf->setToolTip(QStringLiteral("Wer hat den Patienten wann geändert"));
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Abbrechen"));
    m_sfOK->setDefault(true);

    buildLayout();

    // Only these fields get the clean-up when they are left; the SV numbers and the PLZ stay
    // exactly as typed.
    for (QLineEdit* field : {m_txPNNAME, m_txPVNAME, m_txPTITEL, m_txPSTRASSE, m_txPORT, m_txVNNAME, m_txVVNAME,
                             m_txVTITEL, m_txPGEBDAT, m_txVGEBDAT})
        field->installEventFilter(this);

    connect(m_sfOK, &QPushButton::clicked, this, &frmPatDet::sfOK_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &frmPatDet::sfExit_Click);
    connect(m_sfCopyPNNAME, &QPushButton::clicked, this, &frmPatDet::sfCopyPNNAME_Click);
    connect(m_sfDelMV, &QPushButton::clicked, this, &frmPatDet::sfDelMV_Click);
    connect(m_sfChkSVPat, &QPushButton::clicked, this, &frmPatDet::sfChkSVPat_Click);
    connect(m_sfChkSVHV, &QPushButton::clicked, this, &frmPatDet::sfChkSVHV_Click);
    connect(m_sfEKVK, &QPushButton::clicked, this, &frmPatDet::sfEKVK_Click);
    connect(m_sfVerlauf, &QPushButton::clicked, this,
            [this] { fncDlgVerlauf(m_ctx, {.subject = HistoryStore::Subject::Patient, .key = fPID}, this); });
}

void frmPatDet::buildLayout()
{
    auto* patient = new QGroupBox(QStringLiteral("Patient"), this);
    auto* p = new QGridLayout(patient);
    addLabelledField(p, 0, 0, QStringLiteral("Nachname"), m_txPNNAME, 4);
    addLabelledField(p, 1, 0, QStringLiteral("Vorname"), m_txPVNAME);
    addLabelledField(p, 1, 2, QStringLiteral("Titel"), m_txPTITEL, 2);
    addLabelledField(p, 2, 0, QStringLiteral("Geburtsdatum"), m_txPGEBDAT);
    addLabelledField(p, 2, 2, QStringLiteral("SV-Nummer"), m_txPSVNR);
    p->addWidget(m_sfChkSVPat, 2, 4);
    addLabelledField(p, 3, 0, QStringLiteral("Geschlecht"), m_ddPGESCH);
    addLabelledField(p, 4, 0, QStringLiteral("Straße"), m_txPSTRASSE, 4);
    addLabelledField(p, 5, 0, QStringLiteral("PLZ"), m_txPPLZ);
    addLabelledField(p, 5, 2, QStringLiteral("Ort"), m_txPORT, 2);
    addLabelledField(p, 6, 0, QStringLiteral("Land"), m_ddSVLKZ, 4);
    addLabelledField(p, 7, 0, QStringLiteral("Kasse"), m_ddKasse, 4);
    addLabelledField(p, 8, 0, QStringLiteral("Kategorie"), m_ddSVKAT, 4);
    const QString categoryNote = QStringLiteral("MS=Mitgliedsstaat EU, ZW=zwischenstaatl. Abkommen");
    p->addWidget(new QLabel(categoryNote), 9, 1, 1, 4);
    // The note is also given to the drop-down, so it is read out with the drop-down and not only
    // shown beside it.
    m_ddSVKAT->setAccessibleDescription(categoryNote);
    p->addWidget(m_cbREZGEBFREI, 10, 1, 1, 4);

    auto* insured = new QGroupBox(QStringLiteral("Mitversichert bei"), this);
    auto* v = new QGridLayout(insured);
    addLabelledField(v, 0, 0, QStringLiteral("Nachname"), m_txVNNAME, 3);
    v->addWidget(m_sfCopyPNNAME, 0, 4);
    addLabelledField(v, 1, 0, QStringLiteral("Vorname"), m_txVVNAME);
    addLabelledField(v, 1, 2, QStringLiteral("Titel"), m_txVTITEL, 2);
    addLabelledField(v, 2, 0, QStringLiteral("Geburtsdatum"), m_txVGEBDAT);
    addLabelledField(v, 2, 2, QStringLiteral("SV-Nummer"), m_txVSVNR);
    v->addWidget(m_sfChkSVHV, 2, 4);
    addLabelledField(v, 3, 0, QStringLiteral("Geschlecht"), m_ddVGESCH);
    v->addWidget(m_sfDelMV, 3, 3, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_sfEKVK);
    buttons->addWidget(m_sfVerlauf);
    buttons->addStretch();
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfExit);

    // The controls are made field by field; Tab goes as the frames show them.
    setTabChain({m_txPNNAME,   m_txPVNAME,     m_txPTITEL, m_txPGEBDAT, m_txPSVNR,   m_sfChkSVPat, m_ddPGESCH,
                 m_txPSTRASSE, m_txPPLZ,       m_txPORT,   m_ddSVLKZ,   m_ddKasse,   m_ddSVKAT,    m_cbREZGEBFREI,
                 m_txVNNAME,   m_sfCopyPNNAME, m_txVVNAME, m_txVTITEL,  m_txVGEBDAT, m_txVSVNR,    m_sfChkSVHV,
                 m_ddVGESCH,   m_sfDelMV,      m_sfEKVK,   m_sfVerlauf, m_sfOK,      m_sfExit});

    auto* all = new QVBoxLayout(this);
    all->addWidget(patient);
    all->addWidget(insured);
    all->addLayout(buttons);
}

void frmPatDet::fillLists()
{
    fncDDFillbySQL(m_ctx, m_ddSVLKZ, QStringLiteral("SELECT LKZ,BEZ FROM SV_LKZ ORDER BY BEZ"), {},
                   QStringLiteral("AUT"), QStringLiteral("0,"), true);
    fncDDFillbySQL(m_ctx, m_ddKasse, FundStore::byNameStatement(), {}, QString(), QStringLiteral("0,"));
    fncDDFillbySQL(m_ctx, m_ddSVKAT, QStringLiteral("SELECT SVKATNR,BEZ FROM SV_KAT ORDER BY FLGNR,BEZ"), {},
                   QStringLiteral("1"), QStringLiteral("0,"), true);
    fncDDFillbyCTab(m_ddPGESCH, codetables::kGESCH, QStringLiteral(" "));
    fncDDFillbyCTab(m_ddVGESCH, codetables::kGESCH, QStringLiteral(" "));
}

void frmPatDet::load()
{
    // For a new patient the title reads "Patient Nr. 0" until sfEKVK_Click saves and renames it.
    setWindowTitle(QStringLiteral("Patient Nr. ") + QString::number(fPID));
    // A new patient has no history yet.
    m_sfVerlauf->setEnabled(fPID > 0);
    // fillLists must run before fncReq, because putFields selects stored codes among the list
    // entries. For a new patient, whatever the fill leaves selected stays as the preset.
    fillLists();
    fncReq();
}

void frmPatDet::fncReq()
{
    int version = 0;
    // When fncPatLoad returns nothing, the fields keep what fillLists left and version stays 0.
    // Either way m_loaded takes the fields as now shown, so an untouched form counts as unchanged.
    if (const std::optional<PatientRecord> r = fncPatLoad(m_ctx, fPID, &version))
        putFields(*r);
    m_loaded = {fields(), version};
}

void frmPatDet::putFields(const PatientRecord& r)
{
    setFieldText(m_txPNNAME, r.pnname);
    setFieldText(m_txPVNAME, r.pvname);
    setFieldText(m_txPTITEL, r.ptitel);
    setFieldText(m_txPGEBDAT, r.pgebdc10);
    setFieldText(m_txPSVNR, r.psvnr);
    setDropDownCode(m_ddPGESCH, r.pgesch);
    setFieldText(m_txPSTRASSE, r.pstrasse);
    setFieldText(m_txPPLZ, r.pplz);
    setFieldText(m_txPORT, r.port);
    setDropDownCode(m_ddSVLKZ, r.pland);
    setFieldText(m_txVNNAME, r.vnname);
    setFieldText(m_txVVNAME, r.vvname);
    setFieldText(m_txVTITEL, r.vtitel);
    setFieldText(m_txVGEBDAT, r.vgebdc10);
    setFieldText(m_txVSVNR, r.vsvnr);
    setDropDownCode(m_ddVGESCH, r.vgesch);
    setDropDownCode(m_ddKasse, r.kassid);
    setDropDownCode(m_ddSVKAT, r.svkatnr);
    m_cbREZGEBFREI->setChecked(r.rezgebfrei);
}

// The counterpart of putFields; reject compares what it returns with m_loaded, and fncSave saves
// it.
PatientRecord frmPatDet::fields() const
{
    PatientRecord r;
    r.pnname = m_txPNNAME->text();
    r.pvname = m_txPVNAME->text();
    r.ptitel = m_txPTITEL->text();
    r.pgebdc10 = m_txPGEBDAT->text();
    r.psvnr = m_txPSVNR->text();
    r.pgesch = dropDownCode(m_ddPGESCH);
    r.pstrasse = m_txPSTRASSE->text();
    r.pplz = m_txPPLZ->text();
    r.port = m_txPORT->text();
    r.pland = dropDownCode(m_ddSVLKZ);
    r.vnname = m_txVNNAME->text();
    r.vvname = m_txVVNAME->text();
    r.vtitel = m_txVTITEL->text();
    r.vgebdc10 = m_txVGEBDAT->text();
    r.vsvnr = m_txVSVNR->text();
    r.vgesch = dropDownCode(m_ddVGESCH);
    r.kassid = dropDownCode(m_ddKasse);
    r.svkatnr = dropDownCode(m_ddSVKAT);
    r.rezgebfrei = m_cbREZGEBFREI->isChecked();
    return r;
}

bool frmPatDet::fncSave()
{
    // Enter can save while a field still has the focus: clean it up as if it were left.
    if (auto* focused = qobject_cast<QLineEdit*>(focusWidget()); focused && !cleanUp(focused))
        return false;
    // The fields are read after the clean-up, so the tidied text is what gets saved and later
    // compared. A false clean-up comes only from an invalid date, and it stops the save before
    // anything is written.
    const PatientRecord typed = fields();
    // fncPatSave is given m_loaded so it can tell which fields the user changed and whether the
    // row changed since it was loaded.
    const PatientSaveResult result = fncPatSave(m_ctx, fPID, typed, m_loaded);
    // A failed save leaves fPID and m_loaded as they were, so closing still asks about the changes
    // unless fncReq has loaded the row again.
    if (!result.ok) {
        // A patient removed meanwhile has nothing to load again: the editor closes.
        if (result.reload && result.outcome == SaveOutcome::Removed)
            done(QDialog::Rejected);
        else if (result.reload)
            fncReq();
        return false;
    }
    // For a new patient result.pid is the number just given. m_loaded then takes the typed fields
    // with the new row version, so the next save or close compares against what was just written.
    fPID = result.pid;
    m_loaded = {typed, result.rowVersion};
    return true;
}

bool frmPatDet::cleanUp(QLineEdit* field)
{
    if (field == m_txPGEBDAT || field == m_txVGEBDAT) {
        // The parsed text is written back even when parsing failed; only then does the error
        // decide the result.
        const ParsedDC10 parsed = fncParsDC10(field->text(), m_ctx.clock().today(), m_ctx.prompter());
        field->setText(parsed.text);
        return !parsed.error;
    }
    if (field == m_txPNNAME || field == m_txPVNAME || field == m_txPTITEL || field == m_txPSTRASSE ||
        field == m_txPORT || field == m_txVNNAME || field == m_txVVNAME || field == m_txVTITEL) {
        // Names, titles, street and place are proper-cased, and the field is rewritten only when
        // the casing changes its text.
        const QString cased = fncProperCase(field->text());
        if (cased != field->text())
            field->setText(cased);
    }
    return true;
}

bool frmPatDet::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || event->type() != QEvent::FocusOut)
        return QDialog::eventFilter(watched, event);
    // Fields that are not dates are cleaned on every loss of focus, whatever the reason.
    const bool isDate = field == m_txPGEBDAT || field == m_txVGEBDAT;
    if (!isDate) {
        cleanUp(field);
    } else if (!m_checkingDate && isLeaving(static_cast<QFocusEvent*>(event)->reason())) {
        // The warning of an invalid date may take the focus from other date
        // fields; they are not being left.
        m_checkingDate = true;
        if (!cleanUp(field))
            QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
        m_checkingDate = false;
    }
    // The event is always passed on, so the field still loses the focus normally.
    return QDialog::eventFilter(watched, event);
}

void frmPatDet::sfOK_Click()
{
    // A failed save keeps the editor open with the typed fields.
    if (fncSave())
        accept();
}

void frmPatDet::sfExit_Click()
{
    reject();
}

void frmPatDet::reject()
{
    // closeAsking is told whether the fields differ from the last load or save, and is given
    // fncSave as the way to save if the user chooses to. Escape and the window's close button
    // reach this method too, through QDialog.
    closeAsking(*this, m_ctx.prompter(), fields() != m_loaded.fields, [this] { return fncSave(); });
}

void frmPatDet::sfCopyPNNAME_Click()
{
    m_txVNNAME->setText(m_txPNNAME->text());
}

void frmPatDet::sfDelMV_Click()
{
    // The gender drop-down of the insured person is not reset here.
    for (QLineEdit* field : {m_txVNNAME, m_txVVNAME, m_txVTITEL, m_txVGEBDAT, m_txVSVNR})
        field->clear();
}

void frmPatDet::sfChkSVPat_Click()
{
    fncPatChkSV(m_ctx, m_txPSVNR->text(), m_txPGEBDAT->text(), false);
}

void frmPatDet::sfChkSVHV_Click()
{
    fncPatChkSV(m_ctx, m_txVSVNR->text(), m_txVGEBDAT->text(), true);
}

void frmPatDet::sfEKVK_Click()
{
    // A new patient must be saved first to have a number for the card; a failed save stops here.
    if (!fncSave())
        return;
    // The title is renewed because the save may have just given a new patient its number.
    setWindowTitle(QStringLiteral("Patient Nr. ") + QString::number(fPID));
    // The result of the card dialog is not used; the editor stays open and m_loaded already
    // matches the save.
    fncDlgEKVK(m_ctx, {.pid = fPID}, this);
}

PatDetResult fncDlgPatDet(AppContext& ctx, PatDetInput input, QWidget* parent)
{
    frmPatDet dlg(ctx, parent);
    dlg.fPID = input.pid;
    dlg.load();
    // saved is true only after an accept, which only sfOK_Click reaches after a successful save.
    // pid can still be a new number with saved false when a new patient was saved through the card
    // button and the editor was then cancelled.
    const bool saved = dlg.exec() == QDialog::Accepted;
    return {.pid = dlg.fPID, .saved = saved};
}

}  // namespace opx::ui
