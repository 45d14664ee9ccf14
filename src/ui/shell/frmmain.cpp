#include "frmmain.h"

#include "common/context.h"
#include "common/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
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
    auto* listArea = new QWidget(central);
    listArea->setObjectName(QStringLiteral("listArea"));
    listArea->setLayout(new QVBoxLayout);
    row->addWidget(listArea, 1);

    auto* divider = new QFrame(central);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    auto* sfBeenden = new QPushButton(QStringLiteral("Beenden"), central);
    sfBeenden->setObjectName(QStringLiteral("sfBeenden"));
    connect(sfBeenden, &QPushButton::clicked, this, &frmMain::fncExit);
    buttons->addWidget(sfBeenden);
    row->addLayout(buttons);
    setCentralWidget(central);

    buildMenu();
    buildStatusBar();
    setMaximumWidth(twipsToPx(this, kMaxWidthTwips));
    setMinimumHeight(twipsToPx(this, kMinHeightTwips));
    resize(twipsToPx(this, kMaxWidthTwips), twipsToPx(this, 8000));
}

frmMain::~frmMain() = default;

void frmMain::buildMenu()
{
    QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    datei->setObjectName(QStringLiteral("mnuDatei"));
    QAction* beenden = datei->addAction(QStringLiteral("Beenden"));
    beenden->setObjectName(QStringLiteral("mnuBeenden"));
    connect(beenden, &QAction::triggered, this, &frmMain::fncExit);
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
    return m_startup.load();
}

void frmMain::fncExit()
{
    close();
}

void frmMain::closeEvent(QCloseEvent* event)
{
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

}  // namespace opx::ui
