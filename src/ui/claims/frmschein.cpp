/*
 * Edits one claim in a modal dialog. Every action follows the same round trip: readFields copies
 * the widgets into m_s, a core function works on m_s, then showFields writes m_s back into the
 * widgets and fncReqDet reloads the position grid from the store. m_loading blocks recalculation
 * and date handling while the widgets are being filled by code. m_shown keeps the state as last
 * loaded or saved, and reject compares m_s with it to decide whether to ask about saving. Every
 * close passes through done, which calls fncScheinClose only once. fncDlgSchein runs the sequence:
 * set fSCHEINID, call load, then exec.
 */
#include "ui/claims/frmschein.h"

#include "core/claims/druckvo.h"
#include "core/claims/positions.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/values.h"
#include "core/data/lookup.h"
#include "core/store/claimstore.h"
#include "core/store/diagnosisstore.h"
#include "ui/claims/frmklwahl.h"
#include "ui/claims/frmposdet.h"
#include "ui/common/controls.h"
#include "ui/common/dropdown.h"
#include "ui/common/frmverlauf.h"
#include "ui/common/unsaved.h"
#include "ui/masterdata/frmstkasslist.h"
#include "ui/patients/frmpatdet.h"
#include "ui/patients/frmpatlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace opx::ui {

namespace {

// These texts serve both as visible labels and as accessible names of the date fields.
// kVerordnungAm is only the starting caption, which fncReqDet replaces when fncDateCaption returns
// one.
const QString kVerordnungAm = QStringLiteral("Verordnung am:");
const QString kBewilligtAm = QStringLiteral("bewilligt am:");
const QString kUebergabeAm = QStringLiteral("Übergabe am:");

// These are the column order of m_posModel. The ColAnz item of each row also carries the position
// id in Qt::UserRole, which currentPositionId reads back.
enum PosColumn { ColAnz, ColBez, ColTarif };

// Builds a display-only label whose text the user can select with the mouse and copy.
QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

frmSchein::frmSchein(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmSchein"));

    m_lbPatient = valueLabel(this, "lbPatient");
    m_sfPatWahl = makeButton(this, "sfPatWahl", QStringLiteral("Wähle"));
    m_sfPatWahl->setAccessibleDescription(QStringLiteral("Patient wählen"));
    m_sfPatEdit = makeButton(this, "sfPatEdit", QStringLiteral("Bearbeiten"));
    m_sfPatEdit->setAccessibleDescription(QStringLiteral("Patient bearbeiten"));
    m_sfPatNeu = makeButton(this, "sfPatNeu", QStringLiteral("Neu"));
    m_sfPatNeu->setAccessibleDescription(QStringLiteral("Neuer Patient"));
    m_lbKasse = valueLabel(this, "lbKasse");
    m_sfKassWahl = makeButton(this, "sfKassWahl", QStringLiteral("Wähle"));
    m_sfKassWahl->setAccessibleDescription(QStringLiteral("Kasse wählen"));
    m_txEXTID = makeLineEdit(this, "txEXTID");
    m_txEXTID->setReadOnly(true);
    m_lbINFO = valueLabel(this, "lbINFO");
    m_lbINFO->setWordWrap(true);
    m_txBEWNR = makeLineEdit(this, "txBEWNR", 8);
    m_txVPNUW = makeLineEdit(this, "txVPNUW", 6);
    m_sfZuweiser = makeChooserButton(this, "sfZuweiser", QStringLiteral("Vertragspartnernummer des Zuweisers wählen!"));
    // The button is made only as wide as four dots plus 16 pixels, so it stays small beside the
    // number field.
    m_sfZuweiser->setFixedWidth(m_sfZuweiser->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    m_ddDIAG = makeDropDown(this, "ddDIAG");
    // The box is editable so a diagnosis can be typed freely. NoInsert keeps typed text out of the
    // list, and readFields still stores it through currentText.
    m_ddDIAG->setEditable(true);
    m_ddDIAG->setInsertPolicy(QComboBox::NoInsert);
    m_ddSBTYP = makeDropDown(this, "ddSBTYP");
    m_mxSBMINBRUTTO = makeLineEdit(this, "mxSBMINBRUTTO", 15);
    m_mxKAMAXBRUTTO = makeLineEdit(this, "mxKAMAXBRUTTO", 15);

    // Starts with no rows. The three columns follow PosColumn, and fncReqDet fills the rows.
    m_posModel = new QStandardItemModel(0, 3, this);
    m_posModel->setHorizontalHeaderLabels(
        {QStringLiteral("Anz"), QStringLiteral("Bezeichnung"), QStringLiteral("Tarif (Netto)")});
    m_gdPos = makeGrid(this, "gdPos", QStringLiteral("Kassenpostionen:"));
    m_gdPos->setModel(m_posModel);
    m_gdPos->verticalHeader()->hide();
    m_gdPos->horizontalHeader()->setSectionResizeMode(ColBez, QHeaderView::Stretch);
    m_gdPos->horizontalHeader()->setSectionResizeMode(ColAnz, QHeaderView::ResizeToContents);
    m_gdPos->horizontalHeader()->setSectionResizeMode(ColTarif, QHeaderView::ResizeToContents);
    m_sfPosAdd = makeButton(this, "sfPosAdd", QStringLiteral("&Zufügen"));
    m_sfPosPaar = makeButton(this, "sfPosPaar", QStringLiteral("Paar"));
    m_sfPosEdit = makeButton(this, "sfPosEdit", QStringLiteral("&Bearbeiten"));
    m_sfPosDel = makeButton(this, "sfPosDel", QStringLiteral("&Entfernen"));
    m_sfCalc = makeIconButton(this, "sfCalc", style()->standardIcon(QStyle::SP_BrowserReload),
                              QStringLiteral("Neu berechnen"));
    m_mxSBBRUTTO = makeLineEdit(this, "mxSBBRUTTO");
    m_mxKABRUTTO = makeLineEdit(this, "mxKABRUTTO");
    for (QLineEdit* amount : {m_mxSBMINBRUTTO, m_mxKAMAXBRUTTO, m_mxSBBRUTTO, m_mxKABRUTTO})
        amount->setAlignment(Qt::AlignRight);
    // Both sums are derived by fncShownAmounts in showFields, never typed by the user.
    m_mxSBBRUTTO->setReadOnly(true);
    m_mxKABRUTTO->setReadOnly(true);
    m_lbLimit = valueLabel(this, "lbLimit");
    m_lbLimit->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    // The label stays hidden until showFields finds a limit text in the state.
    m_lbLimit->hide();

    m_cbVerrPat = makeCheckBox(this, "cbVerrPat", QStringLiteral("Verrechnung über Patienten"));
    m_cbKZNOSB = makeCheckBox(this, "cbKZNOSB", QStringLiteral("kein Selbstbehalt  (für alle Positionen)"));
    m_dpVDAT = new QDateEdit(this);
    m_dpVDAT->setObjectName(QStringLiteral("dpVDAT"));
    m_dpDATBEW = new QDateEdit(this);
    m_dpDATBEW->setObjectName(QStringLiteral("dpDATBEW"));
    nameField(m_dpDATBEW, kBewilligtAm);
    m_dpDATEMP = new QDateEdit(this);
    m_dpDATEMP->setObjectName(QStringLiteral("dpDATEMP"));
    nameField(m_dpDATEMP, kUebergabeAm);
    for (QDateEdit* date : {m_dpVDAT, m_dpDATBEW, m_dpDATEMP}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    m_lbVDAT = makeLabel(kVerordnungAm, m_dpVDAT);
    m_lbVDAT->setObjectName(QStringLiteral("lbVDAT"));
    m_cbBHKZ = makeCheckBox(this, "cbBHKZ", QStringLiteral("Beharrungskennzeichen (bei Verrechnung unter Tarif)"));
    // An optional date: the box says whether there is one.
    m_cbDATBEW = makeCheckBox(this, "cbDATBEW", kBewilligtAm);
    m_cbKZABG = makeCheckBox(this, "cbKZABG", QStringLiteral("Bewilligung abgelehnt, Grund:"));
    m_txABLEHNGRUND = makeLineEdit(this, "txABLEHNGRUND", 50);
    nameField(m_txABLEHNGRUND, QStringLiteral("Grund"));
    m_cbDATEMP = makeCheckBox(this, "cbDATEMP", kUebergabeAm);
    m_cbKZSIGN = makeCheckBox(this, "cbKZSIGN", QStringLiteral("Unterschrift des Patienten auf Verordnung vorhanden"));
    m_txKASSABRID = makeLineEdit(this, "txKASSABRID", 8);
    // Set by the billing run; the editor only resets it ("Abrechnungsreset").
    m_txKASSABRID->setReadOnly(true);
    m_sfAbrReset = makeButton(this, "sfAbrReset", QStringLiteral("Ab&rechnungsreset"));
    m_sfAbrReset->setToolTip(QStringLiteral("Neuerliche Abrechnung ermöglichen"));
    m_cbKZVORZ = makeCheckBox(this, "cbKZVORZ", QStringLiteral("Rückverrechnung Schein an Kasse"));
    m_txTXT = makeLineEdit(this, "txTXT", 60);
    m_sfInfoLetzterSchein = makeButton(this, "sfInfoLetzterSchein", QStringLiteral("Info letzter Schein"));
    m_sfDruckVO = makeButton(this, "sfDruckVO", QStringLiteral("unmittelbare Verord."));
    m_sfDruckVO->setToolTip(QStringLiteral("Druck unmittelbare Verordnung ÖGK"));
    // Enabled only at the end of load, once a claim is open.
    m_sfDruckVO->setEnabled(false);
    m_sfVerlauf = makeButton(this, "sfVerlauf", QStringLiteral("&Verlauf"));
    m_sfVerlauf->setToolTip(QStringLiteral("Wer hat den Schein wann geändert"));
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Abbrechen"));
    m_sfOK->setDefault(true);

    buildLayout();

    connect(m_sfPatWahl, &QPushButton::clicked, this, &frmSchein::sfPatWahl_Click);
    connect(m_sfPatEdit, &QPushButton::clicked, this, &frmSchein::sfPatEdit_Click);
    connect(m_sfPatNeu, &QPushButton::clicked, this, &frmSchein::sfPatNeu_Click);
    connect(m_sfKassWahl, &QPushButton::clicked, this, &frmSchein::sfKassWahl_Click);
    connect(m_sfZuweiser, &QPushButton::clicked, this, &frmSchein::sfZuweiser_Click);
    connect(m_sfPosAdd, &QPushButton::clicked, this, &frmSchein::sfPosAdd_Click);
    connect(m_sfPosPaar, &QPushButton::clicked, this, &frmSchein::sfPosPaar_Click);
    connect(m_sfPosEdit, &QPushButton::clicked, this, &frmSchein::sfPosEdit_Click);
    connect(m_gdPos, &QTableView::doubleClicked, this, &frmSchein::sfPosEdit_Click);
    // The filter catches Enter in the grid before the default OK button can react to it.
    m_gdPos->installEventFilter(this);
    connect(m_sfPosDel, &QPushButton::clicked, this, &frmSchein::sfPosDel_Click);
    connect(m_sfCalc, &QPushButton::clicked, this, &frmSchein::fncCalc);
    connect(m_sfInfoLetzterSchein, &QPushButton::clicked, this, &frmSchein::sfInfoLetzterSchein_Click);
    connect(m_sfAbrReset, &QPushButton::clicked, this, &frmSchein::sfAbrReset_Click);
    connect(m_sfDruckVO, &QPushButton::clicked, this, &frmSchein::sfDruckVO_Click);
    // The claim id is read when the button is clicked, so a claim created by load shows its own
    // history.
    connect(m_sfVerlauf, &QPushButton::clicked, this,
            [this] { fncDlgVerlauf(m_ctx, {.subject = HistoryStore::Subject::Claim, .key = m_s.scheinId}, this); });
    connect(m_sfOK, &QPushButton::clicked, this, &frmSchein::sfOK_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &frmSchein::sfExit_Click);
    // Only user clicks recalculate. The m_loading check also ignores any click arriving while the
    // fields are being filled.
    for (QCheckBox* option : {m_cbVerrPat, m_cbKZNOSB, m_cbKZVORZ})
        connect(option, &QCheckBox::clicked, this, [this] {
            if (!m_loading)
                fncCalc();
        });
    // activated is emitted only by a user choice, so setDropDownCode in showFields does not
    // trigger a recalculation.
    connect(m_ddSBTYP, &QComboBox::activated, this, &frmSchein::fncCalc);
    // dateChanged is also emitted when showFields sets the date. vdatChanged therefore filters on
    // m_loading and on equality with m_s.vdat.
    connect(m_dpVDAT, &QDateEdit::dateChanged, this, &frmSchein::vdatChanged);
    connect(m_cbDATBEW, &QCheckBox::toggled, m_dpDATBEW, &QDateEdit::setEnabled);
    connect(m_cbDATEMP, &QCheckBox::toggled, m_dpDATEMP, &QDateEdit::setEnabled);
    // Both boxes start unchecked. toggled fires only on a change, so the initial disabled state
    // has to be set here.
    m_dpDATBEW->setEnabled(false);
    m_dpDATEMP->setEnabled(false);

    // This is the default preview. A caller may replace showPreview after construction to capture
    // the printout instead.
    showPreview = [this](DruckInput input) { return fncDlgDruck(m_ctx, std::move(input), this); };
}

// Arranges two columns in a 3:2 ratio, split by a sunken divider. The left column holds the
// patient, fund, claim fields, position grid and sums. The right column holds the options, dates,
// flags, the print panel and the dialog buttons.
void frmSchein::buildLayout()
{
    auto* left = new QGridLayout;
    int row = 0;
    left->addWidget(new QLabel(QStringLiteral("Patient:")), row, 0);
    auto* patientRow = new QHBoxLayout;
    patientRow->addWidget(m_lbPatient, 1);
    patientRow->addWidget(m_sfPatWahl);
    patientRow->addWidget(m_sfPatEdit);
    patientRow->addWidget(m_sfPatNeu);
    // Each grid row index is advanced only when its last widget is placed, so a label and its
    // field share one row.
    left->addLayout(patientRow, row++, 1, 1, 3);
    left->addWidget(new QLabel(QStringLiteral("Kasse:")), row, 0);
    auto* fundRow = new QHBoxLayout;
    fundRow->addWidget(m_lbKasse, 1);
    fundRow->addWidget(m_sfKassWahl);
    left->addLayout(fundRow, row++, 1, 1, 3);
    addLabelledField(left, row++, 0, QStringLiteral("ExtID:"), m_txEXTID, 3);
    left->addWidget(new QLabel(QStringLiteral("Info:")), row, 0);
    left->addWidget(m_lbINFO, row++, 1, 1, 3);
    addLabelledField(left, row, 0, QStringLiteral("Bewilligungsnummer:"), m_txBEWNR);
    left->addWidget(new QLabel(QStringLiteral("(falls von Kasse gefordert)")), row++, 2, 1, 2);
    m_txBEWNR->setAccessibleDescription(QStringLiteral("(falls von Kasse gefordert)"));
    addLabelledField(left, row, 0, QStringLiteral("Zuweiser-Nummer:"), m_txVPNUW);
    left->addWidget(m_sfZuweiser, row++, 2, Qt::AlignLeft);
    addLabelledField(left, row++, 0, QStringLiteral("Diagnose:"), m_ddDIAG, 3);
    addLabelledField(left, row++, 0, QStringLiteral("Berechnung Selbstbehalt:"), m_ddSBTYP, 3);
    addLabelledField(left, row, 0, QStringLiteral("SB Min Brutto:"), m_mxSBMINBRUTTO);
    addLabelledField(left, row++, 2, QStringLiteral("KA Max Brutto:"), m_mxKAMAXBRUTTO);

    auto* grid = new QVBoxLayout;
    grid->addWidget(makeLabel(QStringLiteral("Kassenpostionen:"), m_gdPos));
    grid->addWidget(m_gdPos, 1);
    auto* posButtons = new QHBoxLayout;
    for (QPushButton* b : {m_sfPosAdd, m_sfPosPaar, m_sfPosEdit, m_sfPosDel})
        posButtons->addWidget(b);
    posButtons->addStretch(1);
    posButtons->addWidget(m_sfCalc);
    grid->addLayout(posButtons);
    auto* sums = new QGridLayout;
    addLabelledField(sums, 0, 0, QStringLiteral("Patient:"), m_mxSBBRUTTO);
    addLabelledField(sums, 0, 2, QStringLiteral("Kasse:"), m_mxKABRUTTO);
    grid->addLayout(sums);
    grid->addWidget(m_lbLimit);

    auto* leftColumn = new QVBoxLayout;
    leftColumn->addLayout(left);
    leftColumn->addLayout(grid, 1);

    auto* options = new QGroupBox(QStringLiteral("Optionen"), this);
    auto* o = new QVBoxLayout(options);
    o->addWidget(m_cbVerrPat);
    o->addWidget(m_cbKZNOSB);

    auto* right = new QGridLayout;
    row = 0;
    right->addWidget(options, row++, 0, 1, 3);
    right->addWidget(m_lbVDAT, row, 0);
    right->addWidget(m_dpVDAT, row++, 1);
    right->addWidget(m_cbBHKZ, row++, 0, 1, 3);
    right->addWidget(m_cbDATBEW, row, 0);
    right->addWidget(m_dpDATBEW, row++, 1);
    right->addWidget(m_cbKZABG, row, 0);
    right->addWidget(m_txABLEHNGRUND, row++, 1, 1, 2);
    right->addWidget(m_cbDATEMP, row, 0);
    right->addWidget(m_dpDATEMP, row++, 1);
    right->addWidget(m_cbKZSIGN, row++, 0, 1, 3);
    addLabelledField(right, row, 0, QStringLiteral("AbrNr.:"), m_txKASSABRID);
    right->addWidget(m_sfAbrReset, row++, 2);
    right->addWidget(m_cbKZVORZ, row++, 0, 1, 3);
    right->addWidget(makeLabel(QStringLiteral("Mitteilungen an die Kasse:"), m_txTXT), row++, 0, 1, 3);
    right->addWidget(m_txTXT, row++, 0, 1, 3);
    right->addWidget(m_sfInfoLetzterSchein, row++, 0, 1, 3, Qt::AlignLeft);
    // This empty stretching row pushes the print panel and the dialog buttons to the bottom.
    right->setRowStretch(row++, 1);

    // The prescription print sits on a light green panel.
    auto* vo = new QFrame(this);
    vo->setObjectName(QStringLiteral("pnDruckVO"));
    vo->setFrameShape(QFrame::StyledPanel);
    vo->setAutoFillBackground(true);
    QPalette green = vo->palette();
    green.setColor(QPalette::Window, QColor(0xC8, 0xF0, 0xC8));
    vo->setPalette(green);
    auto* voRow = new QHBoxLayout(vo);
    voRow->addWidget(m_sfDruckVO);
    right->addWidget(vo, row++, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_sfVerlauf);
    buttons->addStretch(1);
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfExit);
    right->addLayout(buttons, row++, 0, 1, 3);

    auto* all = new QHBoxLayout(this);
    all->addLayout(leftColumn, 3);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    all->addWidget(divider);
    all->addLayout(right, 2);
}

// The order of steps matters. The diagnosis and deductible lists are filled before the claim is
// shown so that showFields can select its values in them. m_loading stays true until after
// fncReqDet, so setting the date does not trigger vdatChanged. The fields are then read back and
// stored as m_shown, so reject sees no change until the user edits something.
void frmSchein::load()
{
    m_loading = true;
    m_ddDIAG->clear();
    // If the lookup fails, the diagnosis list stays empty. The empty QStringList is the fallback
    // value handed to guarded.
    const QStringList diagnoses = guarded(m_ctx.errlog(), QStringLiteral("frmSchein/Form_Load"), QStringList(),
                                          [&] { return DiagnosisStore(m_ctx.db()).textsBySortNumber(); });
    m_ddDIAG->addItems(diagnoses);
    fncDDFillbyCTab(m_ddSBTYP, codetables::kSBTYPSchein, QStringLiteral("P"));
    m_s = fncScheinOpen(m_ctx, fSCHEINID);
    // fncScheinOpen may return a different id than fSCHEINID, for example the newly created claim
    // when fSCHEINID was 0. fSCHEINID takes that id so fncDlgSchein returns it.
    fSCHEINID = m_s.scheinId;
    showFields();
    fncReqDet();
    m_sfDruckVO->setEnabled(true);
    m_loading = false;
    readFields();
    m_shown = m_s;
}

// Reads the widgets first, so the caller sees what is typed now, not the last synchronised state.
const ScheinEditState& frmSchein::state()
{
    readFields();
    return m_s;
}

// Copies back only the editable widgets. Patient, fund, ExtID, info, sums and limit text exist
// only in m_s and are never read from the screen.
void frmSchein::readFields()
{
    m_s.bewNr = m_txBEWNR->text();
    m_s.vpnuw = m_txVPNUW->text();
    m_s.diag = m_ddDIAG->currentText();
    m_s.sbTyp = dropDownCode(m_ddSBTYP);
    m_s.sbMinBrutto = m_mxSBMINBRUTTO->text();
    m_s.kaMaxBrutto = m_mxKAMAXBRUTTO->text();
    m_s.verrechnungUeberPatient = m_cbVerrPat->isChecked();
    m_s.keinSelbstbehalt = m_cbKZNOSB->isChecked();
    m_s.vdat = m_dpVDAT->date();
    m_s.bhkz = m_cbBHKZ->isChecked();
    // An unchecked box gives no date, whatever the disabled date field still shows.
    m_s.datBew = m_cbDATBEW->isChecked() ? std::optional<QDate>(m_dpDATBEW->date()) : std::nullopt;
    m_s.kzAbg = m_cbKZABG->isChecked();
    m_s.ablehnGrund = m_txABLEHNGRUND->text();
    m_s.datEmp = m_cbDATEMP->isChecked() ? std::optional<QDate>(m_dpDATEMP->date()) : std::nullopt;
    m_s.kzSign = m_cbKZSIGN->isChecked();
    m_s.kassAbrId = m_txKASSABRID->text();
    m_s.kzVorz = m_cbKZVORZ->isChecked();
    m_s.txt = m_txTXT->text();
}

// An invalid date counts as no date. When there is none, the field shows the prescription date
// m_s.vdat, so ticking the box starts from that day. setEnabled is called here directly because
// toggled is not emitted when the box already has the requested state.
void frmSchein::setOptionalDate(QCheckBox* box, QDateEdit* date, const std::optional<QDate>& value)
{
    const bool filled = value && value->isValid();
    box->setChecked(filled);
    date->setDate(filled ? *value : m_s.vdat);
    date->setEnabled(filled);
}

void frmSchein::showFields()
{
    // Saves and restores the previous flag rather than clearing it, so a call from load leaves
    // m_loading true. Meanwhile, setting the date here cannot reach vdatChanged.
    const bool wasLoading = m_loading;
    m_loading = true;
    m_lbPatient->setText(m_s.patLabel);
    // The fund label is empty unless the state reports the fund as found.
    m_lbKasse->setText(m_s.kassFound ? m_s.kassBez : QString());
    setFieldText(m_txEXTID, m_s.extId);
    m_lbINFO->setText(m_s.info);
    setFieldText(m_txBEWNR, m_s.bewNr);
    setFieldText(m_txVPNUW, m_s.vpnuw);
    m_ddDIAG->setEditText(m_s.diag);
    setDropDownCode(m_ddSBTYP, m_s.sbTyp);
    setFieldText(m_mxSBMINBRUTTO, m_s.sbMinBrutto);
    setFieldText(m_mxKAMAXBRUTTO, m_s.kaMaxBrutto);
    const ScheinShownAmounts shown = fncShownAmounts(m_s);
    m_mxSBBRUTTO->setText(amountText(shown.patient));
    m_mxKABRUTTO->setText(amountText(shown.kasse));
    m_lbLimit->setText(m_s.lbLimit);
    // Shown only when there is a limit text. An empty text hides the red label again.
    m_lbLimit->setVisible(!m_s.lbLimit.isEmpty());
    m_cbVerrPat->setChecked(m_s.verrechnungUeberPatient);
    m_cbKZNOSB->setChecked(m_s.keinSelbstbehalt);
    m_dpVDAT->setDate(m_s.vdat);
    m_cbBHKZ->setChecked(m_s.bhkz);
    setOptionalDate(m_cbDATBEW, m_dpDATBEW, m_s.datBew);
    m_cbKZABG->setChecked(m_s.kzAbg);
    setFieldText(m_txABLEHNGRUND, m_s.ablehnGrund);
    setOptionalDate(m_cbDATEMP, m_dpDATEMP, m_s.datEmp);
    m_cbKZSIGN->setChecked(m_s.kzSign);
    setFieldText(m_txKASSABRID, m_s.kassAbrId);
    m_cbKZVORZ->setChecked(m_s.kzVorz);
    setFieldText(m_txTXT, m_s.txt);
    setWindowTitle(fncScheinCaption(m_s));
    m_loading = wasLoading;
}

// Clears the grid and rebuilds it from the stored positions of m_s.scheinId. If the query fails,
// the empty vector passed to guarded leaves the grid empty.
void frmSchein::fncReqDet()
{
    m_posModel->removeRows(0, m_posModel->rowCount());
    const auto rows =
        guarded(m_ctx.errlog(), QStringLiteral("frmSchein/fncReqDet"), std::vector<ClaimStore::PositionRow>(),
                [&] { return ClaimStore(m_ctx.db()).positionRows(m_s.scheinId); });
    const QLocale locale;
    for (const ClaimStore::PositionRow& r : rows) {
        auto* anz = new QStandardItem(QString::number(r.anz));
        anz->setData(r.scheinPosId, Qt::UserRole);
        anz->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The Tarif column shows count times net tariff, passed through xRound and formatted in
        // the default locale's currency. For example, 2 × 12.50 shows as the locale's form of
        // 25.00.
        auto* tarif = new QStandardItem(locale.toCurrencyString(xRound(r.tarifNetto * r.anz)));
        tarif->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_posModel->appendRow({anz, new QStandardItem(r.bez), tarif});
    }
    // The first row is made current so that edit, delete and Enter work without a click. An empty
    // grid has no current index, and currentPositionId then returns 0.
    if (m_posModel->rowCount() > 0)
        m_gdPos->setCurrentIndex(m_posModel->index(0, ColBez));
    // When fncDateCaption returns nothing, the label keeps its previous text, which is
    // kVerordnungAm at first.
    if (const std::optional<QString> caption = fncDateCaption(m_ctx, m_s.scheinId)) {
        m_lbVDAT->setText(*caption);
        m_dpVDAT->setAccessibleName(*caption);
    }
}

// The grid is not reloaded here. Callers that changed positions call fncReqDet afterwards.
void frmSchein::fncCalc()
{
    readFields();
    opx::fncCalc(m_ctx, m_s);
    showFields();
}

// Passed as a callback into core functions, which call it only when they need a fund chosen.
int frmSchein::chooseFund()
{
    return fncDlgStKassWahl(m_ctx, {}, this).kassId;
}

int frmSchein::choosePosition(int kassId)
{
    return fncDlgKLWahl(m_ctx, {.kassId = kassId}, this).kassLeistId;
}

// The id is always read from the ColAnz cell of the current row, whichever column is current. A
// result of 0 means no row, and every caller then does nothing.
int frmSchein::currentPositionId() const
{
    const QModelIndex current = m_gdPos->currentIndex();
    if (!current.isValid())
        return 0;
    return m_posModel->index(current.row(), ColAnz).data(Qt::UserRole).toInt();
}

bool frmSchein::fncSave()
{
    readFields();
    // The row version before saving tells apart a refused save that reloaded the claim from one
    // that left it untouched.
    const int version = m_s.stored.rowVersion;
    const bool saved = fncScheinSave(m_ctx, m_s, [this] { return chooseFund(); });
    // A fund chosen on the way shows, the typed fields stay as they are; a
    // claim reloaded after a refused save shows as it is stored now.
    showFields();
    if (!saved)
        fncReqDet();
    // Example: a refused save that moved rowVersion from 7 to 8 reloaded the claim, so the
    // baseline follows the stored claim. A refused save with the version still at 7 keeps the old
    // m_shown, so closing still asks about the unsaved edits.
    if (saved || m_s.stored.rowVersion != version) {
        readFields();
        m_shown = m_s;
    }
    return saved;
}

// Refreshes the fields and the grid only when fncSetPatient reports that it took the patient.
void frmSchein::takePatient(int pid)
{
    readFields();
    if (fncSetPatient(m_ctx, m_s, pid)) {
        showFields();
        fncReqDet();
    }
}

void frmSchein::sfPatWahl_Click()
{
    takePatient(fncDlgPatList(m_ctx, {.pid = m_s.pid, .mode = QStringLiteral("S")}, this).pid);
}

void frmSchein::sfPatEdit_Click()
{
    takePatient(fncDlgPatDet(m_ctx, {.pid = m_s.pid}, this).pid);
}

void frmSchein::sfPatNeu_Click()
{
    // pid 0 opens the patient details for a new patient. The pid returned from that dialog is then
    // taken.
    takePatient(fncDlgPatDet(m_ctx, {.pid = 0}, this).pid);
}

void frmSchein::vdatChanged()
{
    // Ignores changes made while loading, and a date equal to the state's, which covers showFields
    // setting the date it already holds.
    if (m_loading || m_dpVDAT->date() == m_s.vdat)
        return;
    readFields();
    // Fetches the patient data again for the new prescription date. The fields and the grid are
    // then refreshed.
    fncReqPat(m_ctx, m_s, true);
    showFields();
    fncReqDet();
}

void frmSchein::sfKassWahl_Click()
{
    readFields();
    fncSelKass(m_ctx, m_s, [this] { return chooseFund(); });
    showFields();
    fncReqDet();
}

void frmSchein::sfZuweiser_Click()
{
    readFields();
    fncSelZuweiser(m_ctx, m_s);
    showFields();
}

void frmSchein::sfPosAdd_Click()
{
    readFields();
    // The count 1 here and 2 in sfPosPaar_Click is the only difference between the two buttons.
    // The callbacks let the core ask for a fund and then for a position of that fund.
    fncPosAdd(
        m_ctx, m_s, 1, [this] { return chooseFund(); }, [this](int kassId) { return choosePosition(kassId); });
    showFields();
    fncReqDet();
}

void frmSchein::sfPosPaar_Click()
{
    readFields();
    fncPosAdd(
        m_ctx, m_s, 2, [this] { return chooseFund(); }, [this](int kassId) { return choosePosition(kassId); });
    showFields();
    fncReqDet();
}

void frmSchein::sfPosEdit_Click()
{
    const int scheinPosId = currentPositionId();
    if (scheinPosId == 0)
        return;
    // The dialog's result is not inspected. The claim is recalculated and the grid reloaded
    // whether or not anything changed, and the reload puts the current row back on the first
    // position.
    frmDlgPosDet(m_ctx, {.pid = m_s.pid, .scheinPosId = scheinPosId, .kassId = m_s.kassId}, this);
    fncCalc();
    fncReqDet();
}

bool frmSchein::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_gdPos && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the keypad key and Key_Return the main one. Returning true consumes the key
        // so the default button never sees it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sfPosEdit_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSchein::sfPosDel_Click()
{
    const int scheinPosId = currentPositionId();
    if (scheinPosId == 0)
        return;
    // The position is deleted through the core first. The recalculation and grid reload then
    // reflect the remaining positions.
    fncScheinPosDelete(m_ctx, m_s, scheinPosId);
    fncCalc();
    fncReqDet();
}

void frmSchein::sfInfoLetzterSchein_Click()
{
    readFields();
    fncInfoLetzterSchein(m_ctx, m_s);
    showFields();
}

void frmSchein::sfAbrReset_Click()
{
    // Only the field changes. readFields picks up the "0" and writes it with the next save, so
    // cancelling without saving discards the reset.
    m_txKASSABRID->setText(QStringLiteral("0"));
}

void frmSchein::sfDruckVO_Click()
{
    // The prescription is printed only from a saved claim. If the save is refused, nothing is
    // printed.
    if (!fncSave())
        return;
    DruckVOInput in;
    in.scheinId = m_s.scheinId;
    in.kassKBez = m_s.kassKBez;
    // The amounts are taken as displayed. fncSave has just shown them through showFields.
    in.sbBrutto = m_mxSBBRUTTO->text();
    in.kaBrutto = m_mxKABRUTTO->text();
    in.vpnuw = m_txVPNUW->text().trimmed();
    in.vdat = m_s.vdat;
    // The preview opens only when fncDruckVO returns a document.
    if (std::optional<print::Document> doc = fncDruckVO(m_ctx, in))
        showPreview({.document = std::move(*doc)});
}

void frmSchein::sfOK_Click()
{
    if (!fncSave())
        return;
    // The warning sends the user to the positions' [Bearbeiten]: the claim is
    // saved, and the editor stays open for that once, at the positions. A
    // further "&OK" closes it with the values still missing.
    if (m_s.spectacleValuesMissing && !m_keptOpenForSpectacleValues) {
        m_keptOpenForSpectacleValues = true;
        // An existing current row is kept. Only a grid with rows but no current row gets its first
        // row selected.
        if (m_posModel->rowCount() > 0 && !m_gdPos->currentIndex().isValid())
            m_gdPos->setCurrentIndex(m_posModel->index(0, ColBez));
        m_gdPos->setFocus();
        return;
    }
    accept();
}

void frmSchein::sfExit_Click()
{
    reject();
}

void frmSchein::reject()
{
    // Reads the fields first so edits not yet synchronised count as changes. closeAsking gets the
    // save callback in case the user chooses to save.
    readFields();
    closeAsking(*this, m_ctx.prompter(), fncScheinChanged(m_s, m_shown), [this] { return fncSave(); });
}

void frmSchein::done(int result)
{
    // Every way of closing ends here: "&OK", "&Abbrechen", Esc and the close box.
    if (!m_closed) {
        m_closed = true;
        fncScheinClose(m_ctx, m_s);
    }
    QDialog::done(result);
}

ScheinResult fncDlgSchein(AppContext& ctx, ScheinInput input, QWidget* parent)
{
    // The dialog lives on the stack. fSCHEINID must be set before load, which opens that claim or
    // creates a new one when it is 0.
    frmSchein dlg(ctx, parent);
    dlg.fSCHEINID = input.scheinId;
    dlg.load();
    dlg.exec();
    // Returns the id as load left it, so a new claim reports the row created on opening.
    return {.scheinId = dlg.fSCHEINID};
}

}  // namespace opx::ui
