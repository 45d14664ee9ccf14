/*
 * The billing dialog: the user picks a billing period and two-digit year, sees the funds with
 * claims ready up to that period's end and the claims still waiting with their reasons, and runs a
 * test or real billing for the selected fund. m_periodEnd, set by fncReqKass, is what the fund
 * list, the waiting list and each run read. m_running blocks clicks, closing and button updates
 * while a run works on this thread. The protocol and file of the last real billing stay for the
 * protocol, disk and ELDA buttons. fncDlgAbrechnung sets the hooks, then calls load, then exec.
 */
#include "ui/billing/frmabrechnung.h"

#include "core/billing/printouts.h"
#include "core/billing/selection.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/common/settingkeys.h"
#include "ui/common/controls.h"
#include "ui/common/dropdown.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <initializer_list>

namespace opx::ui {

namespace {

// Title of every information prompt of the dialog.
const QString kHinweis = QStringLiteral("Hinweis");

// Column indexes of m_funds, in the order of its header labels; KASSID and GRP also carry their
// numbers as UserRole data, which currentFund reads.
enum FundColumn { colKASSID, colGRP, colKasse, colAnzahl };
// Column indexes of m_waiting; colScheinNr carries the claim number as UserRole data for opening
// the claim.
enum WaitingColumn { colScheinNr, colWKasse, colPatient, colGrund };

// Reason shown on the protocol and file buttons while no real billing of this dialog has
// succeeded.
const QString kOnlyAfterBilling = QStringLiteral("Erst nach einer erfolgreichen Abrechnung verfügbar");

// The hourglass while a run works; the pointer is normal again when it ends,
// and while the preview shows (pause/resume).
class BusyCursor {
public:
    // m_on keeps set and restore paired: Qt stacks override cursors, so a second set without a
    // restore would leave the hourglass behind. The destructor restores it on every way out of
    // fncAbr.
    BusyCursor() { resume(); }
    ~BusyCursor() { pause(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    void pause()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }
    void resume()
    {
        if (!m_on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_on = true;
    }

private:
    bool m_on = false;
};

}  // namespace

// Builds the widgets only; the drop-downs and lists are filled by load, which must run before the
// dialog is shown.
frmAbrechnung::frmAbrechnung(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmAbrechnung"));
    setWindowTitle(QStringLiteral("Kassenabrechnung durchführen"));

    m_ddABZR = makeDropDown(this, "ddABZR");
    m_ddSVABRJAHR = makeDropDown(this, "ddSVABRJAHR");
    m_ddSVABRJAHR->setToolTip(QStringLiteral("Abrechnungsjahr"));
    nameField(m_ddSVABRJAHR, QStringLiteral("Abrechnungsjahr"));
    m_dpERDAT = new QDateEdit(this);
    m_dpERDAT->setObjectName(QStringLiteral("dpERDAT"));
    m_dpERDAT->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_dpERDAT->setCalendarPopup(true);

    m_funds = new QStandardItemModel(0, 4, this);
    m_funds->setHorizontalHeaderLabels(
        {QStringLiteral("KASSID"), QStringLiteral("GRP"), QStringLiteral("Kasse"), QStringLiteral("Anzahl")});
    m_gd1 = makeGrid(this, "gd1", QStringLiteral("Kassen"));
    m_gd1->setModel(m_funds);
    m_gd1->horizontalHeader()->setStretchLastSection(false);
    // Only the fund name column takes the spare width.
    m_gd1->horizontalHeader()->setSectionResizeMode(colKasse, QHeaderView::Stretch);

    // The claims not yet ready, so that an empty or short fund list explains itself.
    m_lbWarten = new QLabel(this);
    m_lbWarten->setObjectName(QStringLiteral("lbWarten"));
    m_lbWarten->setTextFormat(Qt::PlainText);
    m_lbWarten->setWordWrap(true);
    m_waiting = new QStandardItemModel(0, 4, this);
    m_waiting->setHorizontalHeaderLabels(
        {QStringLiteral("ScheinNr"), QStringLiteral("Kasse"), QStringLiteral("Patient"), QStringLiteral("Grund")});
    m_gdWarten = makeGrid(this, "gdWarten", QStringLiteral("Wartende Scheine"));
    m_gdWarten->setModel(m_waiting);
    // Lets Return and Enter on the waiting grid open the claim like a double-click (see
    // eventFilter).
    m_gdWarten->installEventFilter(this);

    m_errors = new QStandardItemModel(0, 3, this);
    m_errors->setHorizontalHeaderLabels(
        {QStringLiteral("ScheinNr"), QStringLiteral("Typ"), QStringLiteral("Fehler/Warnung")});
    m_gdErr = makeGrid(this, "gdErr", QStringLiteral("Fehler"));
    m_gdErr->setModel(m_errors);

    m_txInfo = new QTextEdit(this);
    m_txInfo->setObjectName(QStringLiteral("txInfo"));
    m_txInfo->setReadOnly(true);
    // No wrapping and a monospace font keep each protocol line on one line with characters of
    // equal width.
    m_txInfo->setLineWrapMode(QTextEdit::NoWrap);
    QFont protocolFont(QStringLiteral("Lucida Console"));
    protocolFont.setPointSize(8);
    protocolFont.setStyleHint(QFont::Monospace);
    m_txInfo->setFont(protocolFont);

    m_pbRun = new QProgressBar(this);
    m_pbRun->setObjectName(QStringLiteral("pbRun"));
    m_pbRun->setAccessibleName(QStringLiteral("Fortschritt"));
    // Shown only while a run works (setBusy).
    m_pbRun->setVisible(false);

    m_sfTest = makeButton(this, "sfTest", QStringLiteral("Abrechnung &testen"));
    m_sfAbr = makeButton(this, "sfAbr", QStringLiteral("&Abrechnung durchführen"));
    m_sfProtokoll = makeButton(this, "sfProtokoll", QStringLiteral("&Protokoll"));
    m_sfDisk = makeButton(this, "sfDisk", QStringLiteral("&Datei >> Diskette"));
    m_sfElda = makeButton(this, "sfElda", QStringLiteral("Datei >> E&LDA"));
    m_sfBeenden = makeButton(this, "sfBeenden", QStringLiteral("&Beenden"));
    setTabChain({m_gd1, m_gdWarten, m_sfTest, m_sfAbr, m_sfProtokoll, m_sfDisk, m_sfElda, m_sfBeenden, m_gdErr});

    auto* top = new QGridLayout;
    addLabelledField(top, 0, 0, QStringLiteral("Abrechnungszeitraum:"), m_ddABZR);
    top->addWidget(m_ddSVABRJAHR, 0, 2);
    addLabelledField(top, 0, 3, QStringLiteral("Erstellungsdatum:"), m_dpERDAT);
    top->setColumnStretch(5, 1);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_sfTest, m_sfAbr, m_sfProtokoll, m_sfDisk, m_sfElda})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_sfBeenden);

    auto* fundColumn = new QVBoxLayout;
    fundColumn->addWidget(m_gd1, 1);
    fundColumn->addWidget(m_lbWarten);
    m_lbWartenGrid = makeLabel(QStringLiteral("Wartende Scheine:"), m_gdWarten);
    fundColumn->addWidget(m_lbWartenGrid);
    fundColumn->addWidget(m_gdWarten, 1);
    auto* fundRow = new QHBoxLayout;
    fundRow->addLayout(fundColumn, 1);
    fundRow->addLayout(buttons);

    auto* errHead = new QHBoxLayout;
    errHead->addWidget(makeLabel(QStringLiteral("Fehler:"), m_gdErr));
    errHead->addStretch(1);
    errHead->addWidget(new QLabel(QStringLiteral("Fehlerbearbeitung:  Doppelklicken sie bitte die Fehlerzeile"), this));

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(fundRow, 3);
    all->addWidget(m_pbRun);
    all->addLayout(errHead);
    all->addWidget(m_gdErr, 2);
    all->addWidget(makeLabel(QStringLiteral("Protokoll:"), m_txInfo));
    all->addWidget(m_txInfo, 3);
    resize(820, 780);

    // m_loading stops each drop-down change during load from querying the funds; load queries them
    // once at its end.
    connect(m_ddABZR, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            fncReqKass();
    });
    connect(m_ddSVABRJAHR, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            fncReqKass();
    });
    connect(m_sfTest, &QPushButton::clicked, this, &frmAbrechnung::sfTest_Click);
    connect(m_sfAbr, &QPushButton::clicked, this, &frmAbrechnung::sfAbr_Click);
    connect(m_sfProtokoll, &QPushButton::clicked, this, &frmAbrechnung::sfProtokoll_Click);
    connect(m_sfDisk, &QPushButton::clicked, this, &frmAbrechnung::sfDisk_Click);
    connect(m_sfElda, &QPushButton::clicked, this, &frmAbrechnung::sfElda_Click);
    connect(m_sfBeenden, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_gdErr, &QTableView::doubleClicked, this, &frmAbrechnung::gdErr_DblClick);
    connect(m_gdWarten, &QTableView::doubleClicked, this, &frmAbrechnung::gdWarten_DblClick);
    // Moving the current fund row updates whether the run buttons are on.
    connect(m_gd1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { enableRuns(); });

    // fncAbr's cover preview goes through this member.
    showPreview = [this](DruckInput input) { return fncDlgDruck(m_ctx, std::move(input), this); };
    // The file and protocol buttons stay off until a real billing succeeds.
    fncEnable(false);
    enableRuns();
    showWaiting();
}

frmAbrechnung::~frmAbrechnung() = default;

// Offers the two-digit years from three before to one after the current one, so years[3] is this
// year: in 2025 the list is "22" to "26" and "25" is chosen; in 2001 (year 1) (y + 100) % 100
// gives "98", "99", "00", "01", "02".
void frmAbrechnung::load()
{
    m_loading = true;
    const QDate today = m_ctx.clock().today();
    const int year = today.year() % 100;
    std::vector<DropDownRow> years;
    for (int y = year - 3; y <= year + 1; ++y) {
        const QString yy = QStringLiteral("%1").arg((y + 100) % 100, 2, 10, QLatin1Char('0'));
        years.push_back({yy, yy});
    }
    fillDropDown(m_ddSVABRJAHR, years);
    setDropDownCode(m_ddSVABRJAHR, years[3].code);
    fncDDFillbySQL(m_ctx, m_ddABZR, QStringLiteral("SELECT ABZR,BEZ FROM SV_ABZR ORDER BY ABZR"), {},
                   QString::number(today.month()));
    m_dpERDAT->setDate(today);

    // The stored period is only looked at when a year was stored; each stored value is taken only
    // if the drop-down still offers it.
    const QString storedYear = m_ctx.setting(setting::BillingYear);
    if (!storedYear.isEmpty()) {
        // A year or period no longer offered keeps the current one.
        if (m_ddSVABRJAHR->findData(storedYear) >= 0)
            setDropDownCode(m_ddSVABRJAHR, storedYear);
        const QString storedPeriod = m_ctx.setting(setting::BillingPeriod);
        if (m_ddABZR->findData(storedPeriod) >= 0)
            setDropDownCode(m_ddABZR, storedPeriod);
    }
    // The flag is cleared before the one query, and the file buttons start off because a freshly
    // loaded dialog has made no billing.
    m_loading = false;
    fncReqKass();
    fncEnable(false);
}

// When the period code or year does not parse, or fncYMDbyABZR gives none, m_periodEnd keeps its
// previous value; with no valid end the fund list is empty.
void frmAbrechnung::fncReqKass()
{
    bool okPeriod = false;
    bool okYear = false;
    const int period = dropDownCode(m_ddABZR).toInt(&okPeriod);
    const int year = m_ddSVABRJAHR->currentText().toInt(&okYear);
    if (okPeriod && okYear) {
        if (const std::optional<QDate> end = fncYMDbyABZR(m_ctx, period, year))
            m_periodEnd = *end;
    }
    m_funds->removeRows(0, m_funds->rowCount());
    const std::vector<ReadyFund> funds =
        m_periodEnd.isValid() ? readyFunds(m_ctx, m_periodEnd) : std::vector<ReadyFund>();
    for (const ReadyFund& f : funds) {
        QList<QStandardItem*> row;
        for (const QString& text :
             {QString::number(f.kassId), QString::number(f.grp), f.kassKBez, QString::number(f.count)})
            row << new QStandardItem(text);
        row[colKASSID]->setData(f.kassId, Qt::UserRole);
        row[colGRP]->setData(f.grp, Qt::UserRole);
        row[colAnzahl]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_funds->appendRow(row);
    }
    // Selecting the first fund makes the run buttons usable without a click.
    if (m_funds->rowCount() > 0)
        m_gd1->setCurrentIndex(m_funds->index(0, colKasse));
    // Both follow the fund list because they read its row count and m_periodEnd.
    showWaiting();
    enableRuns();
}

void frmAbrechnung::showWaiting()
{
    m_waiting->removeRows(0, m_waiting->rowCount());
    std::vector<WaitingClaim> claims;
    // Wrapped in guarded with an empty list as its fallback value.
    if (m_periodEnd.isValid())
        claims = guarded(m_ctx.errlog(), QStringLiteral("frmAbrechnung/fncReqKass"), std::vector<WaitingClaim>(),
                         [this] { return waitingClaims(m_ctx, m_periodEnd); });
    for (const WaitingClaim& c : claims) {
        QList<QStandardItem*> row;
        // A claim with no fund yet shows an empty fund cell.
        const QString fund = c.kassId == 0 ? QString() : c.kassKBez;
        for (const QString& text : {QString::number(c.scheinId), fund, c.pname, waitingReasons(c)})
            row << new QStandardItem(text);
        row[colScheinNr]->setData(c.scheinId, Qt::UserRole);
        row[colScheinNr]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The tooltip shows the whole reason text when the column is too narrow.
        row[colGrund]->setToolTip(row[colGrund]->text());
        m_waiting->appendRow(row);
    }
    for (int column : {colScheinNr, colWKasse, colPatient})
        m_gdWarten->resizeColumnToContents(column);

    // Example with end 31.03.2025: no ready funds and two waiting claims give "Keine Scheine zur
    // Abrechnung bereit bis 31.03.2025.", "Diese Scheine warten noch (Doppelklick öffnet den
    // Schein):" and one line per fund; ready funds plus waiting claims give "Noch nicht bereit bis
    // 31.03.2025 …"; ready funds and no waiting claims give no lines, and the label hides.
    const bool noneReady = m_funds->rowCount() == 0;
    const QString end = m_periodEnd.toString(QStringLiteral("dd.MM.yyyy"));
    const QString open = QStringLiteral(" (Doppelklick öffnet den Schein):");
    QStringList lines;
    if (noneReady)
        lines << (m_periodEnd.isValid()
                      ? QStringLiteral("Keine Scheine zur Abrechnung bereit bis ") + end + QLatin1Char('.')
                      : QStringLiteral("Keine Scheine zur Abrechnung bereit."));
    if (!claims.empty()) {
        lines << (noneReady ? QStringLiteral("Diese Scheine warten noch") + open
                            : QStringLiteral("Noch nicht bereit bis ") + end + open);
        for (const WaitingFund& f : waitingByFund(claims))
            lines << QStringLiteral("   ") + waitingSummary(f);
    } else if (noneReady && m_periodEnd.isValid()) {
        lines << QStringLiteral("Bis zu diesem Tag ist kein Schein offen.");
    }
    m_lbWarten->setText(lines.join(QLatin1Char('\n')));
    m_lbWarten->setVisible(!lines.isEmpty());
    m_gdWarten->setVisible(!claims.empty());
    m_lbWartenGrid->setVisible(!claims.empty());
}

// An empty reason enables both run buttons; otherwise they go off, and the text gives the reason.
void frmAbrechnung::enableRuns()
{
    if (m_running)
        return;  // the run switches everything off until it ends
    QString reason;
    if (m_funds->rowCount() == 0)
        reason = QStringLiteral("Keine Scheine zur Abrechnung bereit");
    else if (!m_gd1->currentIndex().isValid())
        reason = QStringLiteral("Keine Kasse ausgewählt");
    enableWithReason(m_sfTest, reason);
    enableWithReason(m_sfAbr, reason);
}

// kassId and grp are left untouched when it returns false.
bool frmAbrechnung::currentFund(int& kassId, int& grp) const
{
    const QModelIndex at = m_gd1->currentIndex();
    if (!at.isValid())
        return false;
    kassId = m_funds->item(at.row(), colKASSID)->data(Qt::UserRole).toInt();
    grp = m_funds->item(at.row(), colGRP)->data(Qt::UserRole).toInt();
    return true;
}

void frmAbrechnung::sfTest_Click()
{
    int kassId = 0;
    int grp = 0;
    if (m_running || !currentFund(kassId, grp))
        return;
    // Guards a fund row whose number is not a real fund.
    if (kassId <= 0) {
        m_ctx.prompter().information(kHinweis, QStringLiteral("Keine Kasse gewählt!"));
        return;
    }
    fncAbr(kassId, grp, BillingMode::Test);
}

void frmAbrechnung::sfAbr_Click()
{
    int kassId = 0;
    int grp = 0;
    if (m_running || !currentFund(kassId, grp))
        return;
    // Clears the previous run's errors and protocol before the new run.
    fncReset();
    if (kassId <= 0) {
        m_ctx.prompter().information(kHinweis, QStringLiteral("Keine Kasse gewählt!"));
        return;
    }
    const int number = fncAbr(kassId, grp, BillingMode::Real);
    // The file buttons are turned off here even when an earlier real billing of this dialog
    // exists.
    if (number <= 0) {
        fncEnable(false);
        m_ctx.prompter().information(kHinweis, QStringLiteral("Es wurde keine Kassenabrechnung erstellt!"));
        return;
    }
    fncEnable(true);
    // Billed claims leave the ready list, so the funds and waiting claims are queried again.
    fncReqKass();
    m_ctx.prompter().information(kHinweis, QStringLiteral("Die Kassenabrechnung Nr. ") + QString::number(number) +
                                               QStringLiteral(" wurde erstellt!"));
}

// Returns the billing number of the run, or 0 without running when the fund and group have no
// ready claims up to m_periodEnd.
int frmAbrechnung::fncAbr(int kassId, int grp, BillingMode mode)
{
    BillingRunInput in;
    in.kassId = kassId;
    in.mode = mode;
    in.period = dropDownCode(m_ddABZR).toInt();
    in.twoDigitYear = m_ddSVABRJAHR->currentText().toInt();
    in.periodName = m_ddABZR->currentText();
    in.erdat = m_dpERDAT->date();
    in.claims = readyClaims(m_ctx, m_periodEnd, kassId, grp);
    if (in.claims.empty())
        return 0;

    // The run works on this thread, on the program's one connection; between
    // claims the window paints and moves while its controls are off.
    in.progress = [this](int finished, int total) {
        m_pbRun->setMaximum(total);
        m_pbRun->setValue(finished);
        QCoreApplication::processEvents();
    };
    BusyCursor busy;
    setBusy(true);
    // The cover of a billing is shown in the preview with the normal pointer, and the hourglass
    // comes back when the preview closes.
    StoredBillingPrintouts printouts(m_ctx, [this, &busy](print::Document&& cover) {
        busy.pause();
        showPreview({.document = std::move(cover)});
        busy.resume();
    });
    // Qualified to call the billing run rather than this member of the same name.
    const BillingRunResult run = opx::fncAbr(m_ctx, in, &printouts);
    setBusy(false);
    // The hourglass ends before the results are shown.
    busy.pause();
    showRun(run);
    if (mode == BillingMode::Real && run.kassabrId > 0) {
        // The file buttons and the protocol stay with the last real billing;
        // a test run's file is never handed on.
        m_lastBilling = run.kassabrId;
        m_protocolName = run.protocolName;
        m_fileName = run.fileName;
    }
    return run.kassabrId;
}

// Each error row carries its claim number as UserRole data for gdErr_DblClick; kind "F" is an
// error on red, any other kind a warning on yellow, and the text is cut to 255 characters.
void frmAbrechnung::showRun(const BillingRunResult& run)
{
    fncReset();
    for (const BillingErrorRow& e : run.errors) {
        const bool error = e.kind == QLatin1String("F");
        QList<QStandardItem*> row{new QStandardItem(QString::number(e.scheinId)),
                                  new QStandardItem(error ? QStringLiteral("Fehler") : QStringLiteral("Warnung")),
                                  new QStandardItem(e.text.left(255))};
        row[0]->setData(e.scheinId, Qt::UserRole);
        for (QStandardItem* item : row) {
            item->setBackground(error ? kRot : kGelb);
            item->setForeground(QColor(Qt::black));
        }
        m_errors->appendRow(row);
    }
    m_gdErr->resizeColumnToContents(0);
    m_gdErr->resizeColumnToContents(1);

    QTextCursor cursor(m_txInfo->document());
    for (const ProtocolPiece& piece : run.protocol.pieces) {
        QTextCharFormat format;
        format.setFontWeight(piece.bold ? QFont::Bold : QFont::Normal);
        format.setFontUnderline(piece.underline);
        QString text = piece.text;
        // Turns CRLF into one line break, so each protocol line becomes one paragraph in the text
        // document.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        cursor.insertText(text, format);
    }
    // Shows the protocol from its top.
    m_txInfo->moveCursor(QTextCursor::Start);
}

void frmAbrechnung::fncReset()
{
    m_errors->removeRows(0, m_errors->rowCount());
    m_txInfo->clear();
}

void frmAbrechnung::fncEnable(bool on)
{
    for (QPushButton* b : {m_sfDisk, m_sfElda, m_sfProtokoll})
        enableWithReason(b, on ? QString() : kOnlyAfterBilling);
}

void frmAbrechnung::setBusy(bool busy)
{
    // m_running changes first: enableRuns at the end does nothing while it is still set.
    m_running = busy;
    for (QWidget* w : std::initializer_list<QWidget*>{m_ddABZR, m_ddSVABRJAHR, m_dpERDAT, m_gd1, m_gdWarten, m_gdErr,
                                                      m_sfTest, m_sfAbr, m_sfBeenden})
        w->setEnabled(!busy);
    if (busy) {
        // Range 0 to 0 shows a busy bar until the first progress call sets a maximum.
        m_pbRun->setRange(0, 0);
        m_pbRun->setVisible(true);
        fncEnable(false);
    } else {
        m_pbRun->setVisible(false);
        // The file buttons come back when a real billing of this dialog has succeeded.
        fncEnable(m_lastBilling > 0);
        enableRuns();
    }
}

void frmAbrechnung::sfProtokoll_Click()
{
    // Without a real billing of this dialog there is no protocol, and the button does nothing.
    if (!m_protocolName.isEmpty())
        fncVSViewer(m_ctx, m_protocolName, this);
}

void frmAbrechnung::sfDisk_Click()
{
    // An empty hook also leaves the button doing nothing.
    if (!m_fileName.isEmpty() && hooks.toDisk)
        hooks.toDisk(m_fileName);
}

void frmAbrechnung::sfElda_Click()
{
    if (!m_fileName.isEmpty() && hooks.toElda)
        hooks.toElda(m_fileName);
}

void frmAbrechnung::gdErr_DblClick()
{
    const QModelIndex at = m_gdErr->currentIndex();
    if (m_running || !at.isValid())
        return;
    // A row about the whole run names no claim.
    const int scheinId = m_errors->item(at.row(), 0)->data(Qt::UserRole).toInt();
    if (scheinId > 0 && hooks.openClaim)
        hooks.openClaim(scheinId);
}

// Opens the claim, then queries the lists again; when the claim is still waiting, its row is
// selected on its reason column.
void frmAbrechnung::gdWarten_DblClick()
{
    const QModelIndex at = m_gdWarten->currentIndex();
    if (m_running || !at.isValid())
        return;
    const int scheinId = m_waiting->item(at.row(), colScheinNr)->data(Qt::UserRole).toInt();
    if (scheinId <= 0 || !hooks.openClaim)
        return;
    hooks.openClaim(scheinId);
    // What the editor saved may have made the claim ready.
    fncReqKass();
    const QList<QStandardItem*> still = m_waiting->findItems(QString::number(scheinId), Qt::MatchExactly, colScheinNr);
    if (!still.isEmpty())
        m_gdWarten->setCurrentIndex(m_waiting->index(still.first()->row(), colGrund));
}

bool frmAbrechnung::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Enter on the waiting grid opens the claim, and returning true keeps the table from
    // also handling the key.
    if (watched == m_gdWarten && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            gdWarten_DblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The year is stored as its text, the period as its code; load reads both back.
void frmAbrechnung::storeChoice()
{
    m_ctx.setSetting(setting::BillingYear, m_ddSVABRJAHR->currentText());
    m_ctx.setSetting(setting::BillingPeriod, dropDownCode(m_ddABZR));
}

// Every close through accept or reject, including the Beenden button and Escape, passes here;
// while a run works the dialog stays open, and the choice is not stored.
void frmAbrechnung::done(int result)
{
    if (m_running)
        return;  // the run ends first
    storeChoice();
    QDialog::done(result);
}

// The window's close button is also refused while a run works.
void frmAbrechnung::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The hooks must be set before load, which fills the lists; the result is the number of the last
// real billing made in the dialog.
AbrechnungResult fncDlgAbrechnung(AppContext& ctx, AbrechnungInput input, QWidget* parent)
{
    frmAbrechnung dlg(ctx, parent);
    dlg.hooks = std::move(input);
    dlg.load();
    dlg.exec();
    return {.lastBilling = dlg.lastBilling()};
}

}  // namespace opx::ui
