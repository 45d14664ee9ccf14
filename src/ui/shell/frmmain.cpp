#include "ui/shell/frmmain.h"

#include "core/claims/claimlistprint.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/responses/filecheck.h"
#include "core/responses/filecheckprint.h"
#include "ui/common/dropdown.h"
#include "ui/common/twips.h"
#include "ui/print/frmdruck.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace opx::ui {

namespace {
constexpr int kMaxWidthTwips = 11670;
constexpr int kMinHeightTwips = 4410;
constexpr int kDbInfoTwips = 5000;
constexpr int kInfoTwips = 10000;
}  // namespace

frmMain::frmMain(AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx), m_startup(ctx, *this)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ctx.title());
    m_startup.checkDoubleStart();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->addWidget(buildClaimList(central), 1);

    auto* divider = new QFrame(central);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);

    auto* buttons = new QVBoxLayout;
    auto* sfDelButton = new QPushButton(QStringLiteral("Schein entfernen"), central);
    sfDelButton->setObjectName(QStringLiteral("sfDel"));
    connect(sfDelButton, &QPushButton::clicked, this, &frmMain::sfDel);
    buttons->addWidget(sfDelButton);
    auto* sfDruck = new QPushButton(QStringLiteral("Liste drucken"), central);
    sfDruck->setObjectName(QStringLiteral("sfDruck"));
    connect(sfDruck, &QPushButton::clicked, this, &frmMain::fncDruck);
    buttons->addWidget(sfDruck);
    buttons->addStretch(1);
    auto* sfBeenden = new QPushButton(QStringLiteral("Beenden"), central);
    sfBeenden->setObjectName(QStringLiteral("sfBeenden"));
    connect(sfBeenden, &QPushButton::clicked, this, &frmMain::fncExit);
    buttons->addWidget(sfBeenden);
    row->addLayout(buttons);
    setCentralWidget(central);

    execPreview = [](frmDruck& preview) { preview.exec(); };
    chooseCheckFile = [this](const QString& preset) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Datei öffnen"), preset);
    };

    buildMenu();
    buildStatusBar();
    setMaximumWidth(twipsToPx(this, kMaxWidthTwips));
    setMinimumHeight(twipsToPx(this, kMinHeightTwips));
    resize(twipsToPx(this, kMaxWidthTwips), twipsToPx(this, 8000));
}

frmMain::~frmMain() = default;

QWidget* frmMain::buildClaimList(QWidget* parent)
{
    auto* area = new QWidget(parent);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);

    auto* filters = new QHBoxLayout;
    m_month = new QComboBox(area);
    m_month->setObjectName(QStringLiteral("ddYYYYMM"));
    m_fund = new QComboBox(area);
    m_fund->setObjectName(QStringLiteral("ddKass"));
    m_onlyUnbilled = new QCheckBox(QStringLiteral("Zeige nur nicht abgerechnete Scheine"), area);
    m_onlyUnbilled->setObjectName(QStringLiteral("cbZeigeNurNichtAbgerechneteScheine"));
    m_onlyUnbilled->setChecked(true);
    filters->addWidget(m_month);
    filters->addWidget(m_fund);
    filters->addWidget(m_onlyUnbilled);
    filters->addStretch(1);
    column->addLayout(filters);

    m_model = new ClaimListModel(this);
    m_grid = new QTableView(area);
    m_grid->setObjectName(QStringLiteral("gd1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setColumnHidden(ClaimListModel::PID, true);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionsClickable(true);
    column->addWidget(m_grid, 1);

    connect(m_month, &QComboBox::activated, this, [this] { fncReq(0, 0); });
    connect(m_fund, &QComboBox::activated, this, [this] { fncReq(0, 0); });
    connect(m_onlyUnbilled, &QCheckBox::clicked, this, [this] { fncReq(0, 0); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmMain::sortBy);
    return area;
}

void frmMain::buildMenu()
{
    QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    datei->setObjectName(QStringLiteral("mnuDatei"));
    QAction* beenden = datei->addAction(QStringLiteral("Beenden"));
    beenden->setObjectName(QStringLiteral("mnuBeenden"));
    connect(beenden, &QAction::triggered, this, &frmMain::fncExit);

    QMenu* info = menuBar()->addMenu(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("mnuInfo"));
    QAction* check = info->addAction(QStringLiteral("Dateiprüfung"));
    check->setObjectName(QStringLiteral("mnuDateipruefung"));
    connect(check, &QAction::triggered, this, &frmMain::fncDateipruefung);
}

void frmMain::buildStatusBar()
{
    const std::pair<const char*, int> panels[] = {{kPanelDbInfo, kDbInfoTwips}, {kPanelInfo, kInfoTwips}};
    for (const auto& [key, widthTwips] : panels) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(key));
        label->setMinimumWidth(twipsToPx(this, widthTwips));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(label, key == kPanelInfo ? 1 : 0);
        m_panels[QString::fromLatin1(key)] = label;
    }
}

StartupOutcome frmMain::load()
{
    if (quitRequested())
        return StartupOutcome::Quit;
    show();
    QApplication::processEvents();
    const StartupOutcome outcome = m_startup.load();
    if (outcome == StartupOutcome::Restart)
        fncExit();  // the user starts the program again on the upgraded database
    return outcome;
}

void frmMain::fillClaimFilters(const std::vector<DropDownRow>& funds, const std::vector<DropDownRow>& months)
{
    fillDropDown(m_fund, funds);
    fillDropDown(m_month, months);
    setDropDownCode(m_month, QStringLiteral("0"));
}

void frmMain::loadClaimList()
{
    fncReq(0, 0);
}

int frmMain::fncReq(int scheinId, int patient)
{
    if (!m_ctx.hasDb())
        return 0;
    ClaimListFilter filter;
    filter.month = dropDownCode(m_month).toInt();
    filter.kassId = dropDownCode(m_fund).toInt();
    filter.onlyUnbilled = m_onlyUnbilled->isChecked();
    filter.patient = patient;
    try {
        m_model->load(m_ctx.db(), claimListStatement(m_ctx.db(), filter, m_sort));
    } catch (const std::exception& e) {
        m_model->clear();
        m_ctx.errlog().report(QStringLiteral("frmMain/fncReq"), e);
        return 0;
    }
    if (scheinId > 0) {
        const int row = m_model->rowOf(scheinId);
        if (row >= 0) {
            m_grid->selectRow(row);
            m_grid->scrollTo(m_model->index(row, ClaimListModel::SCHEINID));
        }
    }
    return m_model->rowCount();
}

void frmMain::sortBy(int column)
{
    m_sort = claimListSortFor(column);
    fncReq(0, 0);
}

int frmMain::currentScheinId() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? m_model->scheinIdAt(current.row()) : 0;
}

void frmMain::sfDel()
{
    const int scheinId = currentScheinId();
    if (scheinId == 0)
        return;
    if (fncScheinDel(m_ctx, scheinId))
        fncReq(0, 0);
}

void frmMain::fncDruck()
{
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
    {
        frmDruck preview(m_ctx, this);
        preview.setDocument(claimListDocument(m_ctx.title(), rows));
        execPreview(preview);
    }
    m_grid->setCurrentIndex(m_model->index(0, ClaimListModel::SCHEINID));
}

void frmMain::fncDateipruefung()
{
    const QString path = chooseCheckFile(QDir(m_ctx.billingFolder()).filePath(QStringLiteral("dhh.txt")));
    if (path.isEmpty())
        return;
    const FileCheckResult result = fncDHHRead(m_ctx, path);
    if (result.status != FileCheckStatus::Read)
        return;
    frmDruck preview(m_ctx, this);
    preview.setDocument(fileCheckDocument(result.blocks));
    preview.setSearchPanelVisible(true);
    execPreview(preview);
}

void frmMain::fncExit()
{
    close();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    m_model->clear();
    m_startup.shutdown();
    QMainWindow::closeEvent(event);
}

QString frmMain::panelText(const QString& key) const
{
    const auto it = m_panels.find(key);
    return it == m_panels.end() ? QString() : it->second->text();
}

void frmMain::setStatus(const QString& panel, const QString& text)
{
    if (const auto it = m_panels.find(panel); it != m_panels.end()) {
        it->second->setText(text);
        it->second->repaint();
    }
}

void frmMain::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

int runMainWindow(AppContext& ctx)
{
    frmMain window(ctx);
    if (window.quitRequested())
        return 0;
    switch (window.load()) {
        case StartupOutcome::Quit:
        case StartupOutcome::Restart:
            return 0;
        case StartupOutcome::Ready:
        case StartupOutcome::Failed:
            break;
    }
    return QApplication::exec();
}

}  // namespace opx::ui
