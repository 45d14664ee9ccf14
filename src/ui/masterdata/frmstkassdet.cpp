/*
 * The edit dialog for one fund: the constructor makes and wires the controls, buildLayout arranges
 * them in two columns, and load fills the lists before fncReq reads fund fKASSID. fncReq stores
 * the shown fields with the row version in m_loaded, the baseline that fncSave hands to
 * fncKassSave and that reject compares with. A successful save adopts the id and row version
 * returned, sets m_saved and renews the caption, so fKASSID is 0 only until a new fund is first
 * saved. "Positionen" saves a new fund first and then calls showPositions with its id.
 */
#include "ui/masterdata/frmstkassdet.h"

#include "core/common/context.h"
#include "core/data/lookup.h"
#include "core/masterdata/funds.h"
#include "ui/common/controls.h"
#include "ui/common/dropdown.h"
#include "ui/common/unsaved.h"
#include "ui/masterdata/frmstkassposlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace opx::ui {

frmStKassDet::frmStKassDet(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmStKassDet"));
    m_txKBEZ = makeLineEdit(this, "txKBEZ", 10);
    m_txBEZ = makeLineEdit(this, "txBEZ", 50);
    m_txZUSATZ = makeLineEdit(this, "txZUSATZ", 50);
    m_txEXTID = makeLineEdit(this, "txEXTID", 50);
    m_txSTRASSE = makeLineEdit(this, "txSTRASSE", 50);
    m_txPLZ = makeLineEdit(this, "txPLZ", 10);
    m_txORT = makeLineEdit(this, "txORT", 50);
    m_txVSTRASSE = makeLineEdit(this, "txVSTRASSE", 50);
    m_txVPLZ = makeLineEdit(this, "txVPLZ", 10);
    m_txVORT = makeLineEdit(this, "txVORT", 50);
    m_txTEL = makeLineEdit(this, "txTEL", 50);
    m_txFAX = makeLineEdit(this, "txFAX", 50);
    m_txEMAIL = makeLineEdit(this, "txEMAIL", 50);
    m_ddSBTYP = makeDropDown(this, "ddSBTYP");
    m_txSBPRZ = makeLineEdit(this, "txSBPRZ", 3);
    m_mxSBMINBRUTTO1 = makeLineEdit(this, "mxSBMINBRUTTO1", 15);
    // The first minimum amount carries the hint that 0 means no deductible.
    m_mxSBMINBRUTTO1->setToolTip(QStringLiteral("0=kein Selbstbehalt"));
    m_mxSBMINBRUTTO2 = makeLineEdit(this, "mxSBMINBRUTTO2", 15);
    m_mxSBMINBRUTTO3 = makeLineEdit(this, "mxSBMINBRUTTO3", 15);
    m_mxKAMAXBRUTTO = makeLineEdit(this, "mxKAMAXBRUTTO", 15);
    // The amount fields are right-aligned.
    for (QLineEdit* amount : {m_mxSBMINBRUTTO1, m_mxSBMINBRUTTO2, m_mxSBMINBRUTTO3, m_mxKAMAXBRUTTO})
        amount->setAlignment(Qt::AlignRight);
    // Kept for the value it carries; the dialog never shows it.
    m_cbKZVERRPAT = makeCheckBox(this, "cbKZVERRPAT", QStringLiteral("Verrechnung über Patienten"));
    m_cbKZVERRPAT->setVisible(false);
    m_txSVKASSNR = makeLineEdit(this, "txSVKASSNR", 2);
    m_ddSVBLNR = makeDropDown(this, "ddSVBLNR");
    m_txSVADRCODE = makeLineEdit(this, "txSVADRCODE", 2);
    m_txSVVPNR = makeLineEdit(this, "txSVVPNR", 6);
    m_txSVVPNR->setToolTip(QStringLiteral("Nur erforderlich, falls Nummer ungleich Hauptverbandsnummer"));
    m_cbKZBRIWERTE = makeCheckBox(this, "cbKZBRIWERTE", QStringLiteral("Brillenwerte erforderlich"));
    m_cbKZBEWILLNR = makeCheckBox(this, "cbKZBEWILLNR", QStringLiteral("Bewilligungsnummer erforderlich"));
    m_ddABRBEZUG = makeDropDown(this, "ddABRBEZUG");
    m_cbKZUPDATE = makeCheckBox(this, "cbKZUPDATE", QStringLiteral("Diese Kasse aktualisieren"));
    // When fncKassLoad yields no fund, this checked state stays and becomes part of the baseline.
    m_cbKZUPDATE->setChecked(true);
    m_txUIDNR = makeLineEdit(this, "txUIDNR", 15);

    m_sfCopyAdr = makeButton(this, "sfCopyAdr", QStringLiteral("v"));
    // The caption is an arrow; the tool tip says what the button does.
    m_sfCopyAdr->setToolTip(QStringLiteral("Text von Bezeichnung kopieren"));
    m_sfCopyAdr->setAccessibleName(m_sfCopyAdr->toolTip());
    // The arrow button is two 'M' widths plus 8 pixels wide.
    m_sfCopyAdr->setFixedWidth(m_sfCopyAdr->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 8);
    m_sfPositionen = makeButton(this, "sfPositionen", QStringLiteral("&Positionen"));
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    m_sfOK->setDefault(true);
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Abbrechen"));

    buildLayout();

    connect(m_sfOK, &QPushButton::clicked, this, &frmStKassDet::sfOK_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_sfCopyAdr, &QPushButton::clicked, this, &frmStKassDet::sfCopyAdr_Click);
    connect(m_sfPositionen, &QPushButton::clicked, this, &frmStKassDet::sfPositionen_Click);
    // The positions list opens with this dialog as parent; showPositions can be reassigned after
    // construction.
    showPositions = [this](int kassId) { fncDlgStKassPosList(m_ctx, {.kassId = kassId}, this); };
}

void frmStKassDet::buildLayout()
{
    auto* general = new QGridLayout;
    addLabelledField(general, 0, 0, QStringLiteral("Kurzbezeichnung:"), m_txKBEZ);
    addLabelledField(general, 1, 0, QStringLiteral("Bezeichnung:"), m_txBEZ, 2);
    addLabelledField(general, 2, 0, QStringLiteral("Zusatz:"), m_txZUSATZ, 2);
    addLabelledField(general, 3, 0, QStringLiteral("Externe ID:"), m_txEXTID, 2);

    // Builds one box for a street, postcode and town; the "PLZ/Ort:" label is made for the
    // postcode, the town is named separately, and the postcode is limited to ten digits plus 16
    // pixels.
    const auto addressBox = [this](const QString& title, QLineEdit* street, QLineEdit* postcode, QLineEdit* town) {
        auto* box = new QGroupBox(title, this);
        auto* g = new QGridLayout(box);
        addLabelledField(g, 0, 0, QStringLiteral("Strasse:"), street, 2);
        g->addWidget(makeLabel(QStringLiteral("PLZ/Ort:"), postcode), 1, 0);
        auto* place = new QHBoxLayout;
        place->addWidget(postcode);
        place->addWidget(town, 1);
        g->addLayout(place, 1, 1, 1, 2);
        nameField(town, QStringLiteral("Ort"));
        postcode->setMaximumWidth(postcode->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10 + 16);
        return box;
    };
    // The address boxes are made as children of the dialog; their fields move into them.
    QGroupBox* applications = addressBox(QStringLiteral("Adresse für Ansuchen"), m_txSTRASSE, m_txPLZ, m_txORT);
    QGroupBox* billing = addressBox(QStringLiteral("Adresse für Abrechnung"), m_txVSTRASSE, m_txVPLZ, m_txVORT);
    auto* copyRow = new QHBoxLayout;
    copyRow->addStretch(1);
    copyRow->addWidget(m_sfCopyAdr);
    // The copy button sits in its own layout between the two boxes; the tab chain runs from the
    // town of the first address through the button to the billing street.
    setTabChain({m_txORT, m_sfCopyAdr, m_txVSTRASSE});

    auto* contact = new QGridLayout;
    addLabelledField(contact, 0, 0, QStringLiteral("Telefon:"), m_txTEL);
    addLabelledField(contact, 1, 0, QStringLiteral("Fax:"), m_txFAX);
    addLabelledField(contact, 2, 0, QStringLiteral("eMail:"), m_txEMAIL);

    // The label columns of the upper and lower part line up.
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("Kurzbezeichnung:")) + 8;
    general->setColumnMinimumWidth(0, labelWidth);
    contact->setColumnMinimumWidth(0, labelWidth);
    // The wide fields get at least 40 'x' widths.
    for (QLineEdit* wide : {m_txBEZ, m_txZUSATZ, m_txEXTID, m_txTEL})
        wide->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);

    auto* left = new QVBoxLayout;
    left->addLayout(general);
    left->addWidget(applications);
    left->addLayout(copyRow);
    left->addWidget(billing);
    left->addLayout(contact);
    left->addStretch(1);

    auto* right = new QGridLayout;
    int row = 0;
    addLabelledField(right, row++, 0, QStringLiteral("Berechnungsart:"), m_ddSBTYP);
    addLabelledField(right, row++, 0, QStringLiteral("SB-Prozentsatz:"), m_txSBPRZ);
    addLabelledField(right, row++, 0, QStringLiteral("Mind. Selbstbehalt 0-15 Jahre (Brutto):"), m_mxSBMINBRUTTO1);
    addLabelledField(right, row++, 0, QStringLiteral("Mind. Selbstbehalt 15-27 Jahre (Brutto):"), m_mxSBMINBRUTTO2);
    addLabelledField(right, row++, 0, QStringLiteral("Mind. Selbstbehalt > 27 Jahre (Brutto):"), m_mxSBMINBRUTTO3);
    addLabelledField(right, row++, 0, QStringLiteral("Max. Kassenanteil (Brutto):"), m_mxKAMAXBRUTTO);
    right->addWidget(m_cbKZVERRPAT, row++, 1, 1, 2);
    addLabelledField(right, row, 0, QStringLiteral("SV-Kassencode:"), m_txSVKASSNR);
    // row is not advanced, so the bracketed hint goes into column 2 of the same row; the next two
    // hints work the same way.
    right->addWidget(new QLabel(QStringLiteral("[VSTRA]"), this), row++, 2);
    addLabelledField(right, row, 0, QStringLiteral("SV-Bundesland:"), m_ddSVBLNR);
    right->addWidget(new QLabel(QStringLiteral("[BLNDA]"), this), row++, 2);
    addLabelledField(right, row++, 0, QStringLiteral("SV-Adresscode:"), m_txSVADRCODE);
    addLabelledField(right, row, 0, QStringLiteral("Partnernummer:"), m_txSVVPNR);
    right->addWidget(new QLabel(QStringLiteral("[VPNR]"), this), row++, 2);
    right->addWidget(m_cbKZBRIWERTE, row++, 1, 1, 2);
    right->addWidget(m_cbKZBEWILLNR, row++, 1, 1, 2);
    addLabelledField(right, row++, 0, QStringLiteral("Abrechnungsbezug:"), m_ddABRBEZUG);
    right->addWidget(m_cbKZUPDATE, row++, 1, 1, 2);
    addLabelledField(right, row++, 0, QStringLiteral("UID-Nr.:"), m_txUIDNR);
    // The last row stretches, so the fields of the right column stay at the top.
    right->setRowStretch(row, 1);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(12);
    columns->addLayout(right);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_sfPositionen);
    buttons->addStretch(1);
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfExit);

    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetFixedSize);
}

void frmStKassDet::setCaption()
{
    // The title shows the fund's id, 0 for a new fund until it is saved.
    setWindowTitle(QStringLiteral("Kasse ") + QString::number(fKASSID));
}

void frmStKassDet::load()
{
    setCaption();
    fncDDFillbySQL(m_ctx, m_ddSVBLNR, QStringLiteral("SELECT SVBLNR, BEZ FROM SV_BL ORDER BY SVBLNR"), {}, QString(),
                   QString(), true);
    // Nothing is selected in the Bundesland list unless putFields sets a code.
    m_ddSVBLNR->setCurrentIndex(-1);
    // The lists are filled before fncReq, so setDropDownCode finds the stored codes.
    fncDDFillbyCTab(m_ddSBTYP, codetables::kSBTYP, QStringLiteral("P"));
    fncDDFillbyCTab(m_ddABRBEZUG, codetables::kABRBEZUG, QStringLiteral("1"));
    fncReq();
}

void frmStKassDet::fncReq()
{
    int version = 0;
    // When no fund is loaded, the fields keep what they show and the version stays 0.
    if (const std::optional<FundForm> f = fncKassLoad(m_ctx, fKASSID, &version))
        putFields(*f);
    // The baseline is read from the widgets, so defaults and values put in by putFields do not
    // count as changes.
    m_loaded = {fields(), version};
}

void frmStKassDet::putFields(const FundForm& f)
{
    setFieldText(m_txKBEZ, f.kbez);
    setFieldText(m_txBEZ, f.bez);
    setFieldText(m_txZUSATZ, f.zusatz);
    setFieldText(m_txEXTID, f.extId);
    setFieldText(m_txSTRASSE, f.strasse);
    setFieldText(m_txPLZ, f.plz);
    setFieldText(m_txORT, f.ort);
    setFieldText(m_txVSTRASSE, f.vstrasse);
    setFieldText(m_txVPLZ, f.vplz);
    setFieldText(m_txVORT, f.vort);
    setFieldText(m_txTEL, f.tel);
    setFieldText(m_txFAX, f.fax);
    setFieldText(m_txEMAIL, f.email);
    setDropDownCode(m_ddSBTYP, f.sbTyp);
    setFieldText(m_txSBPRZ, f.sbPrz);
    setFieldText(m_mxSBMINBRUTTO1, f.sbMinBrutto1);
    setFieldText(m_mxSBMINBRUTTO2, f.sbMinBrutto2);
    setFieldText(m_mxSBMINBRUTTO3, f.sbMinBrutto3);
    setFieldText(m_mxKAMAXBRUTTO, f.kaMaxBrutto);
    m_cbKZVERRPAT->setChecked(f.kzVerrPat);
    setFieldText(m_txSVKASSNR, f.svKassNr);
    setDropDownCode(m_ddSVBLNR, f.svBlNr);
    setFieldText(m_txSVADRCODE, f.svAdrCode);
    setFieldText(m_txSVVPNR, f.svVpnr);
    m_cbKZBRIWERTE->setChecked(f.kzBriWerte);
    m_cbKZBEWILLNR->setChecked(f.kzBewillNr);
    setDropDownCode(m_ddABRBEZUG, f.abrBezug);
    m_cbKZUPDATE->setChecked(f.kzUpdate);
    setFieldText(m_txUIDNR, f.uidNr);
}

FundForm frmStKassDet::fields() const
{
    FundForm f;
    f.kbez = m_txKBEZ->text();
    f.bez = m_txBEZ->text();
    f.zusatz = m_txZUSATZ->text();
    f.extId = m_txEXTID->text();
    f.strasse = m_txSTRASSE->text();
    f.plz = m_txPLZ->text();
    f.ort = m_txORT->text();
    f.vstrasse = m_txVSTRASSE->text();
    f.vplz = m_txVPLZ->text();
    f.vort = m_txVORT->text();
    f.tel = m_txTEL->text();
    f.fax = m_txFAX->text();
    f.email = m_txEMAIL->text();
    f.sbTyp = dropDownCode(m_ddSBTYP);
    f.sbPrz = m_txSBPRZ->text();
    f.sbMinBrutto1 = m_mxSBMINBRUTTO1->text();
    f.sbMinBrutto2 = m_mxSBMINBRUTTO2->text();
    f.sbMinBrutto3 = m_mxSBMINBRUTTO3->text();
    f.kaMaxBrutto = m_mxKAMAXBRUTTO->text();
    f.kzVerrPat = m_cbKZVERRPAT->isChecked();
    f.svKassNr = m_txSVKASSNR->text();
    f.svBlNr = dropDownCode(m_ddSVBLNR);
    f.svAdrCode = m_txSVADRCODE->text();
    f.svVpnr = m_txSVVPNR->text();
    f.kzBriWerte = m_cbKZBRIWERTE->isChecked();
    f.kzBewillNr = m_cbKZBEWILLNR->isChecked();
    f.abrBezug = dropDownCode(m_ddABRBEZUG);
    f.kzUpdate = m_cbKZUPDATE->isChecked();
    f.uidNr = m_txUIDNR->text();
    return f;
}

bool frmStKassDet::fncSave()
{
    const FundForm typed = fields();
    // The save compares the typed fields and the baseline's row version with the stored fund.
    const FundSaveResult r = fncKassSave(m_ctx, fKASSID, typed, m_loaded);
    if (!r.ok) {
        // A fund removed meanwhile has nothing to load again: the dialog closes.
        if (r.reload && r.outcome == SaveOutcome::Removed)
            done(QDialog::Rejected);
        else if (r.reload)
            fncReq();
        return false;
    }
    // A new fund gets its id here.
    fKASSID = r.kassId;
    // The next save checks against this row version.
    m_loaded = {typed, r.rowVersion};
    // m_saved stays true even if the dialog is later cancelled, so the caller learns that the fund
    // was written.
    m_saved = true;
    setCaption();
    return true;
}

void frmStKassDet::sfOK_Click()
{
    // A failed save was reported; the dialog stays open so the input is not lost.
    if (!fncSave())
        return;
    m_sfOK->setEnabled(false);
    accept();
}

void frmStKassDet::reject()
{
    // Unsaved changes are judged against the baseline; a save chosen in the question goes through
    // fncSave.
    closeAsking(*this, m_ctx.prompter(), fields() != m_loaded.fields, [this] { return fncSave(); });
}

void frmStKassDet::sfCopyAdr_Click()
{
    // The billing address is overwritten with the application address, field by field.
    m_txVSTRASSE->setText(m_txSTRASSE->text());
    m_txVPLZ->setText(m_txPLZ->text());
    m_txVORT->setText(m_txORT->text());
}

void frmStKassDet::sfPositionen_Click()
{
    // A new fund is saved before its positions open, so they have an id; if that save fails, the
    // list is not shown. A fund that already has an id opens its positions without saving pending
    // changes.
    if (fKASSID == 0 && !fncSave())
        return;
    showPositions(fKASSID);
}

StKassDetResult fncDlgStKassDet(AppContext& ctx, StKassDetInput input, QWidget* parent)
{
    frmStKassDet dlg(ctx, parent);
    dlg.fKASSID = input.kassId;
    dlg.load();
    dlg.exec();
    // The exec result is not used: the id may be a new one, and saved reports any successful save
    // during the dialog, also when it was closed with "Abbrechen" afterwards.
    return {.kassId = dlg.fKASSID, .saved = dlg.saved()};
}

}  // namespace opx::ui
