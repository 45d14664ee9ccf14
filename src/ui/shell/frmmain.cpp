/*
 * Implements the main window: a claim grid with month, fund and "unbilled only" filters, a column
 * of action buttons, the menus and a two-panel status bar. Start-up runs through m_startup, which
 * is built on this window as its StartupView and calls back into setStatus, setCaption,
 * fillClaimFilters, loadClaimList, the progress pair and the sync socket methods. Nearly every
 * action ends in fncReq, which reads the filters, stores them in m_filter, reloads the model and
 * repositions the grid. A change watcher on the database feeds changesSeen, which refreshes single
 * claims or reloads the list. runMainWindow drives construction, load(), the first-start step and
 * the event loop.
 */
#include "ui/shell/frmmain.h"

#include "core/billing/archive.h"
#include "core/claims/claimlistprint.h"
#include "core/common/chooser.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/privatefile.h"
#include "core/common/prompter.h"
#include "core/data/backup.h"
#include "core/data/params.h"
#include "core/practice_sync/sync.h"
#include "ui/billing/frmabrechnung.h"
#include "ui/billing/frmabrechnungliste.h"
#include "ui/claims/frmschein.h"
#include "ui/common/controls.h"
#include "ui/common/dropdown.h"
#include "ui/common/frmabout.h"
#include "ui/common/frmedit.h"
#include "ui/common/frmstadmin.h"
#include "ui/common/twips.h"
#include "ui/masterdata/frmstdiag.h"
#include "ui/masterdata/frmsteinstellungen.h"
#include "ui/masterdata/frmstkassimport.h"
#include "ui/masterdata/frmstkasslist.h"
#include "ui/masterdata/frmstpar.h"
#include "ui/patients/frmpatlist.h"
#include "ui/print/frmdruck.h"
#include "ui/responses/filecheckview.h"
#include "ui/responses/frmhrview.h"
#include "ui/shell/mainsynchost.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace opx::ui {

namespace {
// Sizes here are in twips and go through twipsToPx for this window: the minimum height and the two
// status panel widths.
constexpr int kMinHeightTwips = 4410;
constexpr int kDbInfoTwips = 5000;
constexpr int kInfoTwips = 10000;
}  // namespace

// m_startup receives *this as its view while the widgets do not exist yet, so only the
// double-start check may run in the constructor.
frmMain::frmMain(AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx), m_startup(ctx, *this)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ctx.title());
    // Runs before any widget is built; its verdict is read later through quitRequested() by load()
    // and runMainWindow.
    m_startup.checkDoubleStart();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    // Stretch factor 1 gives the grid all spare width; the button column keeps its hinted width.
    row->addWidget(buildClaimList(central), 1);

    auto* divider = new QFrame(central);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);

    auto* buttons = new QVBoxLayout;
    m_sfAdd = makeButton(central, "sfAdd", QStringLiteral("Schein zufügen"));
    connect(m_sfAdd, &QPushButton::clicked, this, &frmMain::sfAdd);
    buttons->addWidget(m_sfAdd);
    m_sfEdit = makeButton(central, "sfEdit", QStringLiteral("Schein ändern"));
    connect(m_sfEdit, &QPushButton::clicked, this, &frmMain::fncSelect);
    buttons->addWidget(m_sfEdit);
    m_sfSearch = makeButton(central, "sfSearch", QStringLiteral("Schein suchen"));
    connect(m_sfSearch, &QPushButton::clicked, this, &frmMain::sfSearch);
    buttons->addWidget(m_sfSearch);
    m_sfDel = makeButton(central, "sfDel", QStringLiteral("Schein entfernen"));
    connect(m_sfDel, &QPushButton::clicked, this, &frmMain::sfDel);
    buttons->addWidget(m_sfDel);
    m_sfDruck = makeButton(central, "sfDruck", QStringLiteral("Liste drucken"));
    connect(m_sfDruck, &QPushButton::clicked, this, &frmMain::fncDruck);
    buttons->addWidget(m_sfDruck);
    m_sfAbrNeu = makeButton(central, "sfAbrNeu", QStringLiteral("Abrech. Neu"));
    m_sfAbrNeu->setToolTip(QStringLiteral("Neue Abrechnungsdiskette erstellen"));
    connect(m_sfAbrNeu, &QPushButton::clicked, this, &frmMain::sfAbrNeu_Click);
    buttons->addWidget(m_sfAbrNeu);
    auto* archive = makeButton(central, "sfAbrArchiv", QStringLiteral("Abrech. Archiv"));
    archive->setToolTip(QStringLiteral("Bereits durchgeführte Abrechnungen einsehen"));
    // After the archive list closes, the list is read again with no claim to reposition on.
    connect(archive, &QPushButton::clicked, this, [this] {
        fncDlgAbrechnungListe(m_ctx, {}, this);
        fncReq(0, 0);
    });
    buttons->addWidget(archive);
    buttons->addStretch(1);
    m_sfBeenden = makeButton(central, "sfBeenden", QStringLiteral("Beenden"));
    connect(m_sfBeenden, &QPushButton::clicked, this, &frmMain::fncExit);
    buttons->addWidget(m_sfBeenden);
    row->addLayout(buttons);
    setCentralWidget(central);
    // These connections need m_gd1 and m_model, which only exist once buildClaimList has run and
    // set the model, so they must come after it.
    connect(m_gd1->selectionModel(), &QItemSelectionModel::currentChanged, this, &frmMain::enableRowButtons);
    connect(m_model, &QAbstractItemModel::modelReset, this, &frmMain::enableRowButtons);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &frmMain::enableRowButtons);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &frmMain::enableRowButtons);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &frmMain::enableRowButtons);
    // Sets the first state: the model is still empty, so Edit, Delete and Print start disabled
    // with "Keine Scheine in der Liste".
    enableRowButtons();

    // Default hooks; the public std::function members can be replaced before use and are called
    // instead of the dialogs directly.
    showPreview = [this](DruckInput input) { return fncDlgDruck(m_ctx, std::move(input), this); };
    showBilling = [this] {
        // The claim editor opens over the billing window, which is the active modal one.
        fncDlgAbrechnung(m_ctx,
                         {.openClaim =
                              [this](int scheinId) {
                                  fncDlgSchein(m_ctx, {.scheinId = scheinId}, QApplication::activeModalWidget());
                              },
                          .toDisk = [this](const QString& fileName) { fncDHHToDisk(m_ctx, fileName); },
                          .toElda = [this](const QString& fileName) { fncDHHToELDA(m_ctx, fileName); }},
                         this);
    };

    // Returns whatever QDesktopServices reports, false when no application could open the URL.
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    showText = [this](const QString& text, const QString& caption) {
        fncDlgEdit(m_ctx, {.text = text, .caption = caption, .readOnly = true}, this);
    };

    buildMenu();
    buildStatusBar();
    // Set before the resize below, so firstSize can rely on minimumSize() holding this height.
    setMinimumHeight(twipsToPx(this, kMinHeightTwips));
    // Later starts open as the user left the window (WindowMemory).
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without any screen an empty QRect is passed, which firstSize treats as no upper bound.
    resize(firstSize(where ? where->availableGeometry() : QRect()));
}

// Width: the grid needs the header's total section length, its frame on both sides and a vertical
// scrollbar; everything else in the central widget is added on top. Example: header 600, frame 1,
// scrollbar 17 gives 619; central hint 800 minus list hint 500 gives 300 beside it, so 919 wide.
// On an 800×600 area that is cut to 800, and the 8000-twip height is cut to 600.
QSize frmMain::firstSize(const QRect& available) const
{
    const QHeaderView* header = m_gd1->horizontalHeader();
    const int grid = header->length() + 2 * m_gd1->frameWidth() + m_gd1->verticalScrollBar()->sizeHint().width();
    // The filters above the grid, the buttons beside it and the margins.
    const QWidget* list = m_gd1->parentWidget();
    // The central widget's size hint includes the list, so subtracting the list's hint leaves the
    // divider, the buttons and the margins.
    const int besides = centralWidget()->sizeHint().width() - list->sizeHint().width();
    QSize size(besides + std::max(grid, list->sizeHint().width()), twipsToPx(this, 8000));
    if (!available.isEmpty())
        size = size.boundedTo(available.size());
    // Expanding last lets the minimum height win even on an area smaller than it.
    return size.expandedTo(minimumSize());
}

frmMain::~frmMain() = default;

void frmMain::sfAbrNeu_Click()
{
    // When the practice data check fails, the billing window does not open and the list is not
    // reloaded.
    if (!fncCheckBenutzerdaten(m_ctx, this))
        return;
    showBilling();
    // The list is read again after the billing window returns, without keeping a claim.
    fncReq(0, 0);
}

QWidget* frmMain::buildClaimList(QWidget* parent)
{
    auto* area = new QWidget(parent);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);

    auto* filters = new QHBoxLayout;
    // The filters show no labels: their entries say what they are ("<Alle>", a month, a fund).
    m_ddYYYYMM = makeDropDown(area, "ddYYYYMM");
    nameField(m_ddYYYYMM, QStringLiteral("Monat"));
    m_ddKass = makeDropDown(area, "ddKass");
    nameField(m_ddKass, QStringLiteral("Kasse"));
    m_cbZeigeNurNichtAbgerechneteScheine = makeCheckBox(area, "cbZeigeNurNichtAbgerechneteScheine",
                                                        QStringLiteral("Zeige nur nicht abgerechnete Scheine"));
    // Checked at start, so the first load lists only claims not yet billed.
    m_cbZeigeNurNichtAbgerechneteScheine->setChecked(true);
    filters->addWidget(m_ddYYYYMM);
    filters->addWidget(m_ddKass);
    filters->addWidget(m_cbZeigeNurNichtAbgerechneteScheine);
    filters->addStretch(1);
    column->addLayout(filters);

    // The model belongs to the window, not to the list area, and is also used by changesSeen and
    // closeEvent.
    m_model = new ClaimListModel(this);
    m_gd1 = new QTableView(area);
    m_gd1->setObjectName(QStringLiteral("gd1"));
    m_gd1->setAccessibleName(QStringLiteral("Scheine"));
    m_gd1->setModel(m_model);
    m_gd1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_gd1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_gd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The PID column stays in the model but is never shown in the grid.
    m_gd1->setColumnHidden(ClaimListModel::PID, true);
    // Row height is the font height plus 6 pixels of padding.
    m_gd1->verticalHeader()->setDefaultSectionSize(m_gd1->fontMetrics().height() + 6);
    m_gd1->verticalHeader()->hide();
    // Clickable sections send sectionClicked to sortBy, which replaces the whole sort order.
    m_gd1->horizontalHeader()->setSectionsClickable(true);
    column->addWidget(m_gd1, 1);

    // Every filter change reloads with patient 0, so a patient filter set by sfSearch is dropped
    // as soon as a filter is touched.
    connect(m_ddYYYYMM, &QComboBox::activated, this, [this] { fncReq(0, 0); });
    connect(m_ddKass, &QComboBox::activated, this, [this] { fncReq(0, 0); });
    // clicked, unlike toggled, is not emitted by setChecked, so the programmatic uncheck in
    // sfSearch does not cause a second reload here.
    connect(m_cbZeigeNurNichtAbgerechneteScheine, &QCheckBox::clicked, this, [this] { fncReq(0, 0); });
    connect(m_gd1->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmMain::sortBy);
    connect(m_gd1, &QTableView::doubleClicked, this, &frmMain::fncSelect);
    return area;
}

// An empty reason enables a button, a non-empty one disables it with that reason. Example: rows
// listed but none current gives "Kein Schein ausgewählt" for Edit and Delete while Print stays on.
void frmMain::enableRowButtons()
{
    const bool empty = m_model->rowCount() == 0;
    const QString noRows = QStringLiteral("Keine Scheine in der Liste");
    // An empty list takes precedence over a missing current row.
    const QString row = empty ? noRows : currentScheinId() == 0 ? QStringLiteral("Kein Schein ausgewählt") : QString();
    enableWithReason(m_sfEdit, row);
    enableWithReason(m_sfDel, row);
    enableWithReason(m_sfDruck, empty ? noRows : QString());
}

void frmMain::buildMenu()
{
    QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    datei->setObjectName(QStringLiteral("mnuDatei"));
    QAction* settings = datei->addAction(QStringLiteral("Einstellungen"));
    settings->setObjectName(QStringLiteral("mnuEinstellungen"));
    connect(settings, &QAction::triggered, this, [this] { fncDlgStEinstellungen(m_ctx, {}, this); });
    datei->addSeparator();
    QAction* backup = datei->addAction(QStringLiteral("Daten&sicherung ..."));
    backup->setObjectName(QStringLiteral("mnuDatensicherung"));
    connect(backup, &QAction::triggered, this, &frmMain::fncDatensicherung);
    QAction* restore = datei->addAction(QStringLiteral("Datensicherung &zurückspielen ..."));
    restore->setObjectName(QStringLiteral("mnuDatensicherungZurueck"));
    connect(restore, &QAction::triggered, this, &frmMain::fncDatensicherungZurueck);
    datei->addSeparator();
    QAction* beenden = datei->addAction(QStringLiteral("Beenden"));
    beenden->setObjectName(QStringLiteral("mnuBeenden"));
    connect(beenden, &QAction::triggered, this, &frmMain::fncExit);

    QMenu* billing = menuBar()->addMenu(QStringLiteral("&Abrechnung"));
    billing->setObjectName(QStringLiteral("mnuAbrechnung"));
    QAction* responses = billing->addAction(QStringLiteral("Kassenrückmeldungen lesen"));
    responses->setObjectName(QStringLiteral("mnuKassenrueckmeldungen"));
    // The list is not reloaded afterwards: the response viewer writes nothing to the database.
    connect(responses, &QAction::triggered, this, [this] { fncDlgHRView(m_ctx, {}, this); });

    QMenu* master = menuBar()->addMenu(QStringLiteral("&Stammdaten"));
    master->setObjectName(QStringLiteral("mnuStammdaten"));
    QAction* funds = master->addAction(QStringLiteral("Kassen"));
    funds->setObjectName(QStringLiteral("mnuKassen"));
    // After the fund list, the fund filter is rebuilt keeping the choice, and the list reloads on
    // the current claim with the patient filter dropped.
    connect(funds, &QAction::triggered, this, [this] {
        fncDlgStKassList(m_ctx, {}, this);
        refreshFundFilter();
        fncReq(currentScheinId(), 0);
    });
    QAction* update = master->addAction(QStringLiteral("Kassendaten aktualisieren"));
    update->setObjectName(QStringLiteral("mnuKassendatenAktualisieren"));
    connect(update, &QAction::triggered, this, [this] {
        // A file applied changes the tariff version the caption shows.
        if (fncDlgStKassImport(m_ctx, {}, this).applied) {
            setCaption(captionOf(m_ctx));
            refreshFundFilter();
        }
        // The reload runs whether or not a file was applied.
        fncReq(currentScheinId(), 0);
    });
    QAction* diagnoses = master->addAction(QStringLiteral("Diagnosen"));
    diagnoses->setObjectName(QStringLiteral("mnuDiagnosen"));
    connect(diagnoses, &QAction::triggered, this, [this] { fncDlgStDiagList(m_ctx, {}, this); });
    QAction* parameters = master->addAction(QStringLiteral("Parameter"));
    parameters->setObjectName(QStringLiteral("mnuParameter"));
    connect(parameters, &QAction::triggered, this, [this] { fncDlgStPar(m_ctx, {}, this); });
    // Not shown in the menu; reached with Ctrl+Shift+A.
    QAction* admin = master->addAction(QStringLiteral("Admin"));
    admin->setObjectName(QStringLiteral("mnuAdmin"));
    // The hidden action is still triggered through the window-wide shortcut connected below.
    admin->setVisible(false);
    connect(admin, &QAction::triggered, this, [this] {
        // The list is reloaded only when the admin dialog reports that it was opened.
        if (fncDlgStAdmin(m_ctx, {}, this).opened)
            fncReq(currentScheinId(), 0);
    });
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+A")), this), &QShortcut::activated, admin,
            &QAction::trigger);

    QMenu* info = menuBar()->addMenu(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("mnuInfo"));
    QAction* check = info->addAction(QStringLiteral("Dateiprüfung"));
    check->setObjectName(QStringLiteral("mnuDateipruefung"));
    connect(check, &QAction::triggered, this, &frmMain::fncDateipruefung);
    QAction* syncTest = info->addAction(QStringLiteral("Synchronisationstest"));
    syncTest->setObjectName(QStringLiteral("mnuSynchronisationstest"));
    connect(syncTest, &QAction::triggered, this, &frmMain::fncSyncTest);
    QAction* syncView = info->addAction(QStringLiteral("Ansicht SyncDatei"));
    syncView->setObjectName(QStringLiteral("mnuAnsichtSyncDatei"));
    connect(syncView, &QAction::triggered, this, &frmMain::fncSyncView);
    QAction* syncEdit = info->addAction(QStringLiteral("Ändern SyncDatei"));
    syncEdit->setObjectName(QStringLiteral("mnuAendernSyncDatei"));
    connect(syncEdit, &QAction::triggered, this, &frmMain::fncSyncEdit);
    info->addSeparator();
    QAction* about = info->addAction(QStringLiteral("Über &OPX ..."));
    about->setObjectName(QStringLiteral("mnuUeberOPX"));
    connect(about, &QAction::triggered, this, [this] { fncDlgAbout(m_ctx, {}, this); });
}

void frmMain::fncDatensicherung()
{
    const QString source = QStringLiteral("frmMain/mnuDatensicherung");
    // Preparing the folder and the default path runs under guarded; an empty result, the fallback
    // handed to it, ends the step before any dialog.
    const auto preset = guarded(m_ctx.errlog(), source, std::optional<QString>(), [&]() -> std::optional<QString> {
        // The folder is created before the path is offered, so the save dialog starts in an
        // existing folder.
        ensurePrivateFolder(backupFolder(m_ctx));
        return defaultBackupPath(m_ctx, programDbTarget(m_ctx).backend);
    });
    if (!preset)
        return;
    const auto file = m_ctx.chooser().saveFile(QStringLiteral("Datensicherung"), *preset,
                                               backupFileFilter(programDbTarget(m_ctx).backend));
    // A cancelled file dialog gives no file and writes nothing.
    if (!file)
        return;
    // The backup uses the same source tag as the preparation, so both log under one name.
    backupDatabase(m_ctx, *file, source);
}

void frmMain::fncDatensicherungZurueck()
{
    const QString source = QStringLiteral("frmMain/mnuDatensicherungZurueck");
    const auto target = guarded(m_ctx.errlog(), source, std::optional<DbTarget>(),
                                [&]() -> std::optional<DbTarget> { return programDbTarget(m_ctx); });
    if (!target)
        return;
    const auto file = m_ctx.chooser().openFile(QStringLiteral("Datensicherung zurückspielen"), backupFolder(m_ctx),
                                               backupFileFilter(target->backend));
    if (!file)
        return;
    // Recorded before the restore so that a database lost by the restore can be told apart from
    // one that was never open.
    const bool hadDb = m_ctx.hasDb();
    const bool restored = restoreDatabase(m_ctx, *file, source);
    // Checked before the restore's own result: a restore that failed can still have closed the
    // open database.
    if (hadDb && !m_ctx.hasDb()) {
        // The restore said so: without its database the window can do nothing.
        fncExit();
        return;
    }
    if (!restored)
        return;
    // Reached when the program had no database before the restore and the restore succeeded.
    if (!m_ctx.hasDb()) {
        // A start that failed opened no database; the next start opens the restored one.
        m_ctx.prompter().information(QStringLiteral("Datensicherung zurückspielen"),
                                     QStringLiteral("Bitte starten Sie OPX neu."));
        fncExit();
        return;
    }
    // The caption, fund filter and change watcher all depend on the new connection, so each is
    // rebuilt before the list is read.
    setCaption(captionOf(m_ctx));
    refreshFundFilter();
    startChangeWatcher();
    fncReq(0, 0);
}

void frmMain::buildStatusBar()
{
    // Two panels; the key strings double as the keys of m_panels that setStatus and panelText look
    // up.
    const std::pair<const char*, int> panels[] = {{kPanelDbInfo, kDbInfoTwips}, {kPanelInfo, kInfoTwips}};
    for (const auto& [key, widthTwips] : panels) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(key));
        label->setMinimumWidth(twipsToPx(this, widthTwips));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // The info panel gets stretch 1 and fills the rest of the bar; the database panel keeps
        // its minimum width.
        statusBar()->addWidget(label, key == kPanelInfo ? 1 : 0);
        m_panels[QString::fromLatin1(key)] = label;
    }
}

StartupOutcome frmMain::load()
{
    // A second start detected in the constructor ends here without showing the window.
    if (quitRequested())
        return StartupOutcome::Quit;
    show();
    // Lets the window paint before the start steps, which may take a while, block the event loop.
    QApplication::processEvents();
    const StartupOutcome outcome = m_startup.load();
    // The Restart outcome is still returned, so runMainWindow skips the event loop.
    if (outcome == StartupOutcome::Restart)
        fncExit();  // the user starts the program again on the upgraded database
    return outcome;
}

void frmMain::fillClaimFilters(const std::vector<DropDownRow>& funds, const std::vector<DropDownRow>& months)
{
    fillDropDown(m_ddKass, funds);
    fillDropDown(m_ddYYYYMM, months);
    // The month filter starts at code "0"; the fund filter keeps whatever fillDropDown selects.
    setDropDownCode(m_ddYYYYMM, QStringLiteral("0"));
}

void frmMain::refreshFundFilter()
{
    // The chosen code is taken before refilling, since refilling resets the selection. Example:
    // fund 17 deleted meanwhile, no row has code 17, the index stays below 0 and code "0" is
    // chosen.
    const QString chosen = dropDownCode(m_ddKass);
    fillDropDown(m_ddKass, fundFilterRows(m_ctx));
    setDropDownCode(m_ddKass, chosen);
    if (m_ddKass->currentIndex() < 0)
        setDropDownCode(m_ddKass, QStringLiteral("0"));  // the fund chosen is gone
}

void frmMain::loadClaimList()
{
    // The watcher is started first, then the list is read with no claim and no patient.
    startChangeWatcher();
    fncReq(0, 0);
}

void frmMain::startChangeWatcher()
{
    // Resetting first drops the previous watcher and its connections; with no database the pointer
    // stays null.
    m_watcher.reset();
    if (!m_ctx.hasDb())
        return;
    m_watcher = std::make_unique<ChangeWatcher>(m_ctx.db(), m_ctx.errlog());
    connect(m_watcher.get(), &ChangeWatcher::rowsChanged, this, &frmMain::changesSeen);
    connect(m_watcher.get(), &ChangeWatcher::connectionLost, this,
            [this] { setStatus(QString::fromLatin1(kPanelInfo), ChangeWatcher::lostText()); });
    connect(m_watcher.get(), &ChangeWatcher::connectionRestored, this, [this] {
        // The panel is cleared only while it still shows the lost-connection text, so a later
        // status message is not wiped.
        if (panelText(QString::fromLatin1(kPanelInfo)) == ChangeWatcher::lostText())
            setStatus(QString::fromLatin1(kPanelInfo), QString());
        // What changed meanwhile was not announced: the list is read anew.
        fncReq(currentScheinId(), m_filter.patient);
    });
    m_watcher->start();
}

// Each table maps to claim ids: a claim row by its own key, a claim position by its bezug field, a
// patient row through the claims of that patient, a fund row only marks the fund filter stale.
// Rows of other tables are ignored.
void frmMain::changesSeen(const std::vector<ChangedRow>& rows)
{
    if (!m_ctx.hasDb())
        return;
    std::vector<int> claims, patients;
    bool funds = false;
    for (const ChangedRow& r : rows) {
        if (r.tabelle == QLatin1String("OPX_SCHEIN"))
            claims.push_back(r.schluessel);
        else if (r.tabelle == QLatin1String("OPX_SCHEINPOS"))
            claims.push_back(r.bezug);
        else if (r.tabelle == QLatin1String("OPX_PAT"))
            patients.push_back(r.schluessel);
        else if (r.tabelle == QLatin1String("OPX_STKASS"))
            funds = true;
    }
    if (!patients.empty()) {
        // A patient's name stands in the rows of the claims.
        const std::vector<int> theirs = m_model->claimsOfPatients(patients);
        claims.insert(claims.end(), theirs.begin(), theirs.end());
    }
    try {
        if (funds)
            refreshFundFilter();
        // Ids are not deduplicated, so a claim changed twice counts twice toward kRefreshLimit.
        if (claims.size() > ClaimListModel::kRefreshLimit) {
            // A billing of many claims: one reload, on the claim the user is on.
            fncReq(currentScheinId(), m_filter.patient);
            return;
        }
        // Below the limit only the listed ids are read again; the rest of the list and its
        // position stay.
        m_model->refresh(m_ctx.db(), claims);
    } catch (const std::exception& e) {
        // Not an action of the user: the line goes to the log, the list stays.
        m_ctx.errlog().record(QStringLiteral("frmMain/changesSeen"), QString::fromLocal8Bit(e.what()));
    }
}

// The first call creates the dialog and pushes the wait cursor; later calls only move the bar.
void frmMain::progress(const QString& caption, qint64 line, qint64 lines)
{
    if (!m_progress) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_progress = std::make_unique<frmProgressBar>(this);
        m_progress->setWindowTitle(caption);
        m_progress->show();
    }
    m_progress->setProgress(line, lines);
}

void frmMain::progressDone()
{
    // The null check makes a second progressDone harmless and keeps the override cursor push and
    // restore balanced.
    if (!m_progress)
        return;
    m_progress.reset();
    QGuiApplication::restoreOverrideCursor();
}

// The filters are read and stored in m_filter before loading, so m_filter holds them even when the
// load fails. On failure the grid is emptied, the error reported and 0 returned.
int frmMain::fncReq(int scheinId, int patient)
{
    if (!m_ctx.hasDb())
        return 0;
    ClaimListFilter filter;
    // A code that is not a number becomes 0.
    filter.month = dropDownCode(m_ddYYYYMM).toInt();
    filter.kassId = dropDownCode(m_ddKass).toInt();
    filter.onlyUnbilled = m_cbZeigeNurNichtAbgerechneteScheine->isChecked();
    filter.patient = patient;
    m_filter = filter;
    try {
        m_model->load(m_ctx.db(), filter, m_sort);
    } catch (const std::exception& e) {
        m_model->clear();
        m_ctx.errlog().report(QStringLiteral("frmMain/fncReq"), e);
        return 0;
    }
    // A claim that the filters exclude gives row −1 and leaves the selection as the reload left
    // it. Example: a new claim dated in another month than the month filter.
    if (scheinId > 0) {
        const int row = m_model->rowOf(scheinId);
        if (row >= 0) {
            m_gd1->selectRow(row);
            // Scrolls to the claim's row at the SCHEINID column.
            m_gd1->scrollTo(m_model->index(row, ClaimListModel::SCHEINID));
        }
    }
    // Counts only the rows fetched so far, which can be fewer than the rows matching.
    return m_model->rowCount();
}

void frmMain::sortBy(int column)
{
    // The column maps to a sort order; the reload keeps no claim or patient.
    m_sort = claimListSortFor(column);
    fncReq(0, 0);
}

int frmMain::currentScheinId() const
{
    const QModelIndex current = m_gd1->currentIndex();
    // With no current index the result is 0, the value every caller treats as no claim.
    return current.isValid() ? m_model->scheinIdAt(current.row()) : 0;
}

void frmMain::sfAdd()
{
    // The editor's resulting claim id becomes the row to reposition on; 0 reloads without
    // positioning.
    fncReq(fncDlgSchein(m_ctx, {.scheinId = 0}, this).scheinId, 0);
}

void frmMain::fncSelect()
{
    const int scheinId = currentScheinId();
    if (scheinId == 0)
        return;
    fncReq(fncDlgSchein(m_ctx, {.scheinId = scheinId}, this).scheinId, 0);
}

void frmMain::sfSearch()
{
    // Mode "S" with the last patient searched preselected; a cancel gives a pid of 0 or below and
    // changes nothing.
    const int pid = fncDlgPatList(m_ctx, {.pid = m_lastPatient, .mode = QStringLiteral("S")}, this).pid;
    if (pid <= 0)
        return;
    m_lastPatient = pid;
    // Billed claims must show for a patient search; the uncheck emits no clicked signal, so only
    // the reload below runs.
    m_cbZeigeNurNichtAbgerechneteScheine->setChecked(false);
    // The patient filter lasts until the next reload with patient 0.
    if (fncReq(0, pid) == 0)
        m_ctx.prompter().information(QStringLiteral("Hinweis"),
                                     QStringLiteral("Es wurden keine Scheine zu diesem Patienten gefunden!"));
}

void frmMain::sfDel()
{
    const int scheinId = currentScheinId();
    if (scheinId == 0)
        return;
    // The list is reloaded only when the deletion succeeded.
    if (fncScheinDel(m_ctx, scheinId))
        fncReq(0, 0);
}

void frmMain::fncDruck()
{
    // The model may fetch lazily; all rows are fetched so the printout covers the whole list, not
    // only the rows loaded.
    while (m_model->canFetchMore())
        m_model->fetchMore();
    const int count = m_model->rowCount();
    if (count == 0) {
        m_ctx.prompter().warning(QStringLiteral("Achtung"), QStringLiteral("Keine Einträge vorhanden!"));
        return;
    }
    std::vector<ClaimListPrintRow> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
        const auto shown = [this, r](int column) { return m_model->index(r, column).data().toString(); };
        // The signature mark is a tick in the grid; the list prints it as "X".
        const bool signed_ = m_model->index(r, ClaimListModel::KZSIGN).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        rows.push_back({shown(ClaimListModel::PNAME), shown(ClaimListModel::KASSKBEZ), shown(ClaimListModel::POSTEXT),
                        shown(ClaimListModel::VDAT), shown(ClaimListModel::DATBEW),
                        signed_ ? QStringLiteral("X") : QString()});
    }
    showPreview({.document = claimListDocument(m_ctx.title(), rows)});
    // After the preview the first row becomes current; the previous selection is not kept.
    m_gd1->setCurrentIndex(m_model->index(0, ClaimListModel::SCHEINID));
}

void frmMain::fncDateipruefung()
{
    // Offers dhh.txt in the billing folder as the starting file, with no file filter.
    const std::optional<QString> path = m_ctx.chooser().openFile(
        QStringLiteral("Datei öffnen"), QDir(m_ctx.billingFolder()).filePath(QStringLiteral("dhh.txt")), QString());
    if (!path)
        return;
    // The check is laid out as the file is read; the preview shows its first
    // pages while the rest is still read.
    showPreview({.searchPanel = true, .fill = fileCheckFill(m_ctx, *path)});
}

SyncHost& frmMain::syncHost()
{
    // Created on first use and then kept; its callbacks write the info panel and reposition the
    // list on a claim.
    if (!m_syncHost)
        m_syncHost = std::make_unique<MainSyncHost>(
            m_ctx, this, [this](const QString& text) { setStatus(QString::fromLatin1(kPanelInfo), text); },
            [this](int scheinId) { fncReq(scheinId, 0); });
    return *m_syncHost;
}

void frmMain::openSyncSocket()
{
    // A second open does nothing while a listener is held.
    if (m_listener)
        return;
    auto listener = std::make_unique<SyncListener>(m_ctx, syncHost(), syncListenPort, syncAnswerPort);
    // The listener is kept only when it opened, so a failed open can be tried again.
    if (listener->open())
        m_listener = std::move(listener);
}

void frmMain::closeSyncSocket()
{
    // Closes the socket but keeps the object in m_listener.
    if (m_listener)
        m_listener->close();
}

void frmMain::runStartSync()
{
    // Same call as fncSyncTest; one is used by start-up, the other by the menu.
    runConfiguredSync(m_ctx, syncHost());
}

void frmMain::fncSyncTest()
{
    runConfiguredSync(m_ctx, syncHost());
}

QString frmMain::syncFile() const
{
    // The file name is chosen at start only when the interface is on.
    if (!m_ctx.hasDb() || m_ctx.params().syncMode() <= 0)
        return QString();
    return syncFileName(m_ctx, m_ctx.params().syncType());
}

void frmMain::fncSyncView()
{
    const QString file = syncFile();
    // No file configured or none on disk: nothing is shown and no message given.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    const SyncFileRead read = readSyncFile(file);
    if (!read.error.isEmpty()) {
        m_ctx.prompter().warning(QStringLiteral("Achtung"), read.error);
        return;
    }
    // Read as the synchronisation reads it: UTF-8 when it is valid UTF-8, else Windows-1252.
    const QString text = decodeSyncText(read.bytes);
    // The text format goes to a message box titled with the file path; every other type goes to
    // the read-only text viewer.
    if (m_ctx.params().syncType() == QLatin1String(kSyncTypeText))
        m_ctx.prompter().information(QStringLiteral("SyncDatei ") + file, text);
    else
        showText(text, QStringLiteral("Snchronisationsfile XML"));
}

void frmMain::fncSyncEdit()
{
    const QString file = syncFile();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // Separators are made forward first so the local-file URL is built from a uniform path.
    openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(file)));
}

void frmMain::fncExit()
{
    close();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The watcher is dropped first so no change notice refreshes the model while it is cleared and
    // start-up shuts down.
    m_watcher.reset();
    m_model->clear();
    m_startup.shutdown();
    // The base handler accepts the event, so the window always closes.
    QMainWindow::closeEvent(event);
}

QString frmMain::panelText(const QString& key) const
{
    const auto it = m_panels.find(key);
    // An unknown key yields an empty string rather than failing.
    return it == m_panels.end() ? QString() : it->second->text();
}

void frmMain::setStatus(const QString& panel, const QString& text)
{
    if (const auto it = m_panels.find(panel); it != m_panels.end()) {
        it->second->setText(text);
        // repaint instead of update draws the text at once, so it shows even while a long
        // synchronous step blocks the event loop.
        it->second->repaint();
    }
}

void frmMain::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

MainResult runMainWindow(AppContext& ctx)
{
    frmMain window(ctx);
    // The double-start verdict from the constructor ends the run before load(), with exit code 0.
    if (window.quitRequested())
        return {.exitCode = 0, .outcome = StartupOutcome::Quit};
    const StartupOutcome outcome = window.load();
    switch (outcome) {
        case StartupOutcome::Quit:
        case StartupOutcome::Restart:
            return {.exitCode = 0, .outcome = outcome};
        case StartupOutcome::Ready:
            // Only a ready start runs the first-start step before the event loop.
            fncFirstStart(ctx, &window);
            break;
        // A failed start still enters the event loop, leaving the window open without the
        // first-start step.
        case StartupOutcome::Failed:
            break;
    }
    return {.exitCode = QApplication::exec(), .outcome = outcome};
}

}  // namespace opx::ui
