/*
 * The practice settings dialog: the constructor makes the controls and wires them, buildLayout
 * arranges them, load fills them from the stored settings and parameters, and fields reads them
 * back into a PracticeSettings. m_loaded holds what was shown after the last load or successful
 * save; changed compares fields with it, and fncSave hands it to practiceSettingsSave together
 * with what was typed. "OK" closes only after a successful save, while "Abbrechen" and every other
 * close go through reject. fncFirstStart and fncCheckBenutzerdaten open the dialog modally when
 * the practice data the billing needs are missing.
 */
#include "ui/masterdata/frmsteinstellungen.h"

#include "core/common/chooser.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/folders.h"
#include "core/data/params.h"
#include "core/masterdata/practice.h"
#include "ui/common/controls.h"
#include "ui/common/dropdown.h"
#include "ui/common/unsaved.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace opx::ui {

namespace {

// Fields the billing needs have a light red background.
void markRequired(QLineEdit* field)
{
    // The palette is copied, changed and set back, so only the entry background of this one field
    // turns red.
    QPalette p = field->palette();
    p.setColor(QPalette::Base, QColor(255, 210, 210));
    field->setPalette(p);
    // Colour alone is not read out by a screen reader, so the required state is also given as the
    // accessible description.
    field->setAccessibleDescription(QStringLiteral("erforderlich"));
}

}  // namespace

frmStEinstellungen::frmStEinstellungen(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmStEinstellungen"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    m_txNAME = makeLineEdit(this, "txNAME", 50);
    m_txZUSATZ = makeLineEdit(this, "txZUSATZ", 50);
    m_txSTRASSE = makeLineEdit(this, "txSTRASSE", 50);
    m_txPLZ = makeLineEdit(this, "txPLZ", 6);
    m_txORT = makeLineEdit(this, "txORT", 50);
    m_ddBL = makeDropDown(this, "ddBL");
    m_txEMAIL = makeLineEdit(this, "txEMAIL", 50);
    m_txVPNR = makeLineEdit(this, "txVPNR", 7);
    m_txADRCODE = makeLineEdit(this, "txADRCODE", 3);
    m_txVPNRVO = makeLineEdit(this, "txVPNRVO", 6);
    m_txFACHGEBIET = makeLineEdit(this, "txFACHGEBIET", 2);
    m_txDVR = makeLineEdit(this, "txDVR", 7);
    m_txUID = makeLineEdit(this, "txUID", 14);
    m_txBIC = makeLineEdit(this, "txBIC", 11);
    m_txBANK = makeLineEdit(this, "txBANK", 50);
    m_txIBAN = makeLineEdit(this, "txIBAN", 20);
    m_txELDASNR = makeLineEdit(this, "txELDASNR", 7);
    m_txELDADIR = makeLineEdit(this, "txELDADIR");
    m_sfELDADIR = makeChooserButton(this, "sfELDADIR", QStringLiteral("Sende-Verzeichnis wählen"));
    m_txELDAEMPF = makeLineEdit(this, "txELDAEMPF");
    m_sfELDAEMPF = makeChooserButton(this, "sfELDAEMPF", QStringLiteral("Empfangs-Verzeichnis wählen"));
    m_txKOPIEDIR = makeLineEdit(this, "txKOPIEDIR");
    m_sfKOPIEDIR = makeChooserButton(this, "sfKOPIEDIR", QStringLiteral("Kopie-Verzeichnis wählen"));
    // The three "..." buttons get a fixed width: the width of six dots plus 16 pixels of margin.
    for (QPushButton* chooser : {m_sfELDADIR, m_sfELDAEMPF, m_sfKOPIEDIR})
        chooser->setFixedWidth(chooser->fontMetrics().horizontalAdvance(QStringLiteral("......")) + 16);
    // Empty, a folder under the program folder is used: the field shows it greyed.
    const std::pair<QLineEdit*, ExchangeFolder> defaults[] = {{m_txELDADIR, ExchangeFolder::EldaSend},
                                                              {m_txELDAEMPF, ExchangeFolder::EldaReceive},
                                                              {m_txKOPIEDIR, ExchangeFolder::Copies}};
    // defaultFolder is asked once, at construction, and shown with the platform's separators, so
    // on Windows it reads with backslashes.
    for (const auto& [field, which] : defaults)
        field->setPlaceholderText(QDir::toNativeSeparators(defaultFolder(m_ctx, which)));
    // Each folder field gets its own hidden hint label; showFolderHint shows or hides it.
    const auto hint = [this](const char* name) {
        auto* label = new QLabel(QStringLiteral("Verzeichnis existiert auf diesem Computer nicht"), this);
        label->setObjectName(QString::fromLatin1(name));
        label->setVisible(false);
        return label;
    };
    m_lbELDADIR = hint("lbELDADIR");
    m_lbELDAEMPF = hint("lbELDAEMPF");
    m_lbKOPIEDIR = hint("lbKOPIEDIR");
    m_ddDrucker = makeDropDown(this, "ddDrucker");
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("OK"));
    m_sfOK->setDefault(true);
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("Abbrechen"));
    for (QLineEdit* field : {m_txNAME, m_txSTRASSE, m_txPLZ, m_txORT, m_txVPNRVO, m_txDVR, m_txUID, m_txBIC, m_txIBAN})
        markRequired(field);
    buildLayout();
    connect(m_sfOK, &QPushButton::clicked, this, &frmStEinstellungen::sfOK_Click);
    // "Abbrechen" goes through the overridden reject, so it asks about unsaved changes just as
    // Escape and the close button do.
    connect(m_sfExit, &QPushButton::clicked, this, &frmStEinstellungen::reject);
    connect(m_sfELDADIR, &QPushButton::clicked, this, &frmStEinstellungen::sfEldaDir_Click);
    // The send folder uses the named slot sfEldaDir_Click, the other two use lambdas; all three
    // end in chooseFolder for their own field.
    connect(m_sfELDAEMPF, &QPushButton::clicked, this, [this] { chooseFolder(m_txELDAEMPF); });
    connect(m_sfKOPIEDIR, &QPushButton::clicked, this, [this] { chooseFolder(m_txKOPIEDIR); });
    const std::pair<QLineEdit*, QLabel*> hinted[] = {
        {m_txELDADIR, m_lbELDADIR}, {m_txELDAEMPF, m_lbELDAEMPF}, {m_txKOPIEDIR, m_lbKOPIEDIR}};
    // The hint follows every change of the text, including a folder picked with "..." and text set
    // by putFields.
    for (const auto& [field, label] : hinted)
        connect(field, &QLineEdit::textChanged, this, [this, field, label] { showFolderHint(field, label); });
}

void frmStEinstellungen::buildLayout()
{
    auto* user = new QGroupBox(QStringLiteral("Benutzerdaten"), this);
    auto* u = new QGridLayout(user);
    int row = 0;
    addLabelledField(u, row++, 0, QStringLiteral("Name:"), m_txNAME, 2);
    addLabelledField(u, row++, 0, QStringLiteral("Zusatz:"), m_txZUSATZ, 2);
    addLabelledField(u, row++, 0, QStringLiteral("Strasse:"), m_txSTRASSE, 2);
    u->addWidget(makeLabel(QStringLiteral("PLZ/Ort:"), m_txPLZ), row, 0);
    // Room for seven digits plus 16 pixels of margin.
    m_txPLZ->setMaximumWidth(m_txPLZ->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    auto* town = new QHBoxLayout;
    town->addWidget(m_txPLZ);
    town->addWidget(m_txORT, 1);
    // Postcode and town share one row: the town field takes the spare width of columns 1 and 2.
    u->addLayout(town, row++, 1, 1, 2);
    // The "PLZ/Ort:" label is made for the postcode field, so the town field gets its own name
    // through nameField.
    nameField(m_txORT, QStringLiteral("Ort"));
    addLabelledField(u, row++, 0, QStringLiteral("Bundesland:"), m_ddBL, 2);
    addLabelledField(u, row++, 0, QStringLiteral("eMail:"), m_txEMAIL, 2);
    addLabelledField(u, row++, 0, QStringLiteral("VPNR LeistErbr.:"), m_txVPNR);
    addLabelledField(u, row++, 0, QStringLiteral("Adresscode:"), m_txADRCODE);
    addLabelledField(u, row++, 0, QStringLiteral("VPNR Verordner:"), m_txVPNRVO);
    addLabelledField(u, row++, 0, QStringLiteral("Fachgebiet:"), m_txFACHGEBIET);
    // row is not advanced here, so the format hint lands in column 2 of the same row; the UID row
    // below works the same way.
    addLabelledField(u, row, 0, QStringLiteral("DVR-Nummer:"), m_txDVR);
    u->addWidget(new QLabel(QStringLiteral("[falls nicht existent: 0000000]"), user), row++, 2);
    addLabelledField(u, row, 0, QStringLiteral("UID-Nummer:"), m_txUID);
    u->addWidget(new QLabel(QStringLiteral("[ATUxxxxxxxx]"), user), row++, 2);
    addLabelledField(u, row++, 0, QStringLiteral("Bankverbindung BIC:"), m_txBIC);
    addLabelledField(u, row++, 0, QStringLiteral("Bankverbindung Bank-Name:"), m_txBANK, 2);
    addLabelledField(u, row++, 0, QStringLiteral("Bankverbindung IBAN:"), m_txIBAN, 2);
    // Each of these is limited to twelve 'W' widths plus 16 pixels; they span only column 1.
    for (QLineEdit* narrow : {m_txVPNR, m_txADRCODE, m_txVPNRVO, m_txFACHGEBIET, m_txDVR, m_txUID, m_txBIC})
        narrow->setMaximumWidth(narrow->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 12 + 16);
    // Column 2 takes the extra width, so the fields that span two columns grow and the narrow ones
    // stay narrow.
    u->setColumnStretch(2, 1);

    auto* elda = new QGroupBox(QStringLiteral("Datentransfer über ELDA"), this);
    auto* e = new QGridLayout(elda);
    addLabelledField(e, 0, 0, QStringLiteral("Seriennummer:"), m_txELDASNR);
    m_txELDASNR->setMaximumWidth(m_txELDASNR->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 9 + 16);
    addLabelledField(e, 1, 0, QStringLiteral("Sende-Verzeichnis:"), m_txELDADIR, 2);
    e->addWidget(m_sfELDADIR, 1, 3);
    // Each hint label sits on the row under its folder field and spans the field and its button.
    e->addWidget(m_lbELDADIR, 2, 1, 1, 3);
    addLabelledField(e, 3, 0, QStringLiteral("Empfangs-Verzeichnis:"), m_txELDAEMPF, 2);
    e->addWidget(m_sfELDAEMPF, 3, 3);
    e->addWidget(m_lbELDAEMPF, 4, 1, 1, 3);
    e->setColumnStretch(2, 1);

    auto* printer = new QGridLayout;
    addLabelledField(printer, 0, 0, QStringLiteral("Kopie-Verzeichnis:"), m_txKOPIEDIR);
    printer->addWidget(m_sfKOPIEDIR, 0, 2);
    printer->addWidget(m_lbKOPIEDIR, 1, 1, 1, 2);
    addLabelledField(printer, 2, 0, QStringLiteral("Standarddrucker:"), m_ddDrucker);
    printer->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfExit);

    auto* all = new QVBoxLayout(this);
    all->addWidget(user);
    all->addWidget(elda);
    all->addLayout(printer);
    all->addLayout(buttons);
    setMinimumWidth(560);
    // The dialog takes its layout's size and cannot be resized; showing or hiding a hint label
    // changes that size.
    all->setSizeConstraint(QLayout::SetFixedSize);
}

void frmStEinstellungen::load()
{
    // The Bundesland list is filled again on every load, so it shows the SV_BL table as it is now.
    fncDDFillbySQL(m_ctx, m_ddBL, QStringLiteral("SELECT SVBLNR, BEZ FROM SV_BL ORDER BY SVBLNR"), {},
                   QStringLiteral("0"), QStringLiteral("0,"), true);
    // The values as the table holds them now, not as this workstation read
    // them at its start: a save compares with what was shown.
    m_loaded = guarded(m_ctx.errlog(), QStringLiteral("frmStEinstellungen/fncReq"),
                       PracticeSettingsLoaded{practiceSettingsLoad(m_ctx), m_ctx.params().values()},
                       [this] { return practiceSettingsRead(m_ctx); });
    // s refers into m_loaded, so it is used only before m_loaded.fields is replaced at the end of
    // load.
    const PracticeSettings& s = m_loaded.fields;
    putFields(s);
    // The partner number is entered once; a stored number is shown only.
    const auto stored100 = m_loaded.stored.find(100);
    // A missing parameter 100 counts as an empty stored number when deciding whether m_txVPNR can
    // be edited.
    m_txVPNR->setEnabled(partnerNumberEditable(stored100 == m_loaded.stored.end() ? QString() : stored100->second));

    const QStringList available = m_printers->available();
    m_ddDrucker->clear();
    for (const QString& name : available)
        m_ddDrucker->addItem(name, name);
    // A stored printer that is no longer installed is replaced by the default; if that name is not
    // in the list either, findData gives -1 and no printer is selected.
    const QString current = available.contains(s.printer) ? s.printer : m_printers->defaultName();
    m_ddDrucker->setCurrentIndex(m_ddDrucker->findData(current));
    // The baseline is what the widgets show after filling, so a printer replaced by the default or
    // an empty Bundesland turned into "0" does not count as a change by the user.
    m_loaded.fields = fields();
}

void frmStEinstellungen::putFields(const PracticeSettings& s)
{
    setFieldText(m_txNAME, s.name);
    setFieldText(m_txZUSATZ, s.zusatz);
    setFieldText(m_txSTRASSE, s.strasse);
    setFieldText(m_txPLZ, s.plz);
    setFieldText(m_txORT, s.ort);
    setDropDownCode(m_ddBL, s.bundesland);
    setFieldText(m_txEMAIL, s.email);
    setFieldText(m_txVPNR, s.vpnrLeistErbr);
    setFieldText(m_txADRCODE, s.adresscode);
    setFieldText(m_txVPNRVO, s.vpnrVerordner);
    setFieldText(m_txFACHGEBIET, s.fachgebiet);
    setFieldText(m_txDVR, s.dvr);
    setFieldText(m_txUID, s.uid);
    setFieldText(m_txBIC, s.bic);
    setFieldText(m_txBANK, s.bankName);
    setFieldText(m_txIBAN, s.iban);
    setFieldText(m_txELDASNR, s.eldaSerial);
    setFieldText(m_txELDADIR, s.eldaFolder);
    setFieldText(m_txELDAEMPF, s.eldaReceive);
    setFieldText(m_txKOPIEDIR, s.copyFolder);
    // setFieldText leaves a field as it is when its text is the same.
    showFolderHint(m_txELDADIR, m_lbELDADIR);
    showFolderHint(m_txELDAEMPF, m_lbELDAEMPF);
    showFolderHint(m_txKOPIEDIR, m_lbKOPIEDIR);
}

void frmStEinstellungen::showFolderHint(QLineEdit* field, QLabel* hint)
{
    const QString stored = field->text();
    // A blank or whitespace-only field means the default folder, so it never shows the hint; only
    // a non-blank path is checked on this computer.
    hint->setVisible(!stored.trimmed().isEmpty() && !folderExistsHere(m_ctx, stored));
}

PracticeSettings frmStEinstellungen::fields() const
{
    PracticeSettings s;
    s.name = m_txNAME->text();
    s.zusatz = m_txZUSATZ->text();
    s.strasse = m_txSTRASSE->text();
    s.plz = m_txPLZ->text();
    s.ort = m_txORT->text();
    s.bundesland = dropDownCode(m_ddBL);
    // No Bundesland chosen is stored as "0".
    if (s.bundesland.isEmpty())
        s.bundesland = QStringLiteral("0");
    s.email = m_txEMAIL->text();
    s.vpnrLeistErbr = m_txVPNR->text();
    s.adresscode = m_txADRCODE->text();
    s.vpnrVerordner = m_txVPNRVO->text();
    s.fachgebiet = m_txFACHGEBIET->text();
    s.dvr = m_txDVR->text();
    s.uid = m_txUID->text();
    s.bic = m_txBIC->text();
    s.bankName = m_txBANK->text();
    s.iban = m_txIBAN->text();
    s.eldaSerial = m_txELDASNR->text();
    s.eldaFolder = m_txELDADIR->text();
    s.eldaReceive = m_txELDAEMPF->text();
    s.copyFolder = m_txKOPIEDIR->text();
    // The printer comes from the item data; with no item selected it is empty.
    s.printer = m_ddDrucker->currentData().toString();
    return s;
}

bool frmStEinstellungen::fncSave()
{
    const PracticeSettings typed = fields();
    // The save compares the typed fields with m_loaded, what the user saw, not with what this
    // workstation read at its start.
    const PracticeSaveResult r = practiceSettingsSave(m_ctx, typed, m_loaded);
    if (r.ok) {
        m_loaded.fields = typed;
        // The save may have written parameter 100, so it is read back from the parameters; once a
        // partner number is stored, m_txVPNR can be disabled.
        m_loaded.stored[100] = m_ctx.params().get(100);
        m_txVPNR->setEnabled(partnerNumberEditable(m_loaded.stored[100]));
    } else if (r.refused) {
        // A refused value puts the cursor into its field, m_txVPNR for parameter 100 and
        // m_txFACHGEBIET for any other, with the text selected for retyping.
        QLineEdit* field = r.refused->parameter == 100 ? m_txVPNR : m_txFACHGEBIET;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    } else if (r.reload) {
        // Reloading replaces what was typed with the stored values.
        load();
    }
    return r.ok;
}

bool frmStEinstellungen::changed() const
{
    return fields() != m_loaded.fields;
}

void frmStEinstellungen::reject()
{
    // changed() is taken before asking; a save chosen in the question goes through fncSave, the
    // same path as "OK".
    closeAsking(*this, m_ctx.prompter(), changed(), [this] { return fncSave(); });
}

void frmStEinstellungen::sfOK_Click()
{
    // After a failed save the dialog stays open with the input kept.
    if (fncSave())
        accept();
}

void frmStEinstellungen::sfEldaDir_Click()
{
    chooseFolder(m_txELDADIR);
}

void frmStEinstellungen::chooseFolder(QLineEdit* field)
{
    // A cancelled choice keeps the folder that was there.
    if (const std::optional<QString> folder =
            m_ctx.chooser().chooseFolder(QStringLiteral("Wählen Sie ein Verzeichnis aus ..."), field->text()))
        field->setText(*folder);
}

StEinstellungenResult fncDlgStEinstellungen(AppContext& ctx, StEinstellungenInput, QWidget* parent)
{
    frmStEinstellungen dlg(ctx, parent);
    dlg.load();
    // The dialog is loaded before it is shown; saved is true only when it ended as Accepted.
    return {.saved = dlg.exec() == QDialog::Accepted};
}

bool fncFirstStart(AppContext& ctx, QWidget* parent)
{
    // The earlier settings are carried over before the check, so data found there count as
    // present.
    ctx.settlePracticeSettings();
    // Nothing missing: no dialog and false. When the dialog is opened, the result is true even if
    // it was cancelled.
    if (!missingPracticeData(ctx.params()))
        return false;
    fncDlgStEinstellungen(ctx, {}, parent);
    return true;
}

bool fncCheckBenutzerdaten(AppContext& ctx, QWidget* parent)
{
    // When data are missing, the dialog opens and the result is false whatever the user does
    // there, so a caller that wants the data must check again.
    if (checkPracticeData(ctx))
        return true;
    fncDlgStEinstellungen(ctx, {}, parent);
    return false;
}

}  // namespace opx::ui
