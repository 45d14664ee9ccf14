/*
 * Builds the tariff import window and applies a tariff file in one of two ways: from the path in
 * the disk field, or after a download through the window's network access manager. Both ways hold
 * the wait cursor for the length of the call. They pass a progress callback that rescales the bar
 * to the file's line count and pumps events. The outcome then goes to report, which shows any
 * problems and counts and records in m_result whether a file was applied. fncDlgStKassImport runs
 * the window modally and returns that result.
 */
#include "ui/masterdata/frmstkassimport.h"

#include "core/common/chooser.h"
#include "core/common/context.h"
#include "core/common/prompter.h"
#include "core/data/params.h"
#include "core/masterdata/tariff.h"
#include "core/masterdata/tariffdownload.h"
#include "ui/common/controls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace opx::ui {

namespace {

const QString kHint = QStringLiteral("Hinweis");

// The hourglass while the import or the download runs.
class Hourglass {
public:
    // The cursor is set on construction and restored on destruction, so it comes back however the
    // scope is left. Copying is deleted so that one wait never restores the cursor twice.
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QGuiApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

// A field that shows a value without taking input, on a grey background.
QLineEdit* readOnlyField(QWidget* parent, const char* name)
{
    QLineEdit* field = makeLineEdit(parent, name);
    field->setReadOnly(true);
    QPalette palette = field->palette();
    // Painting the text area in the window colour makes the field read as display only.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
    return field;
}

// The header's and the file's own messages stand as they are; what the import
// met further down names its line.
QString problemLines(const TariffResult& r)
{
    QStringList lines;
    for (const TariffProblem& p : r.problems)
        lines << (p.line > 1 ? QStringLiteral("Zeile %1: %2").arg(p.line).arg(p.text) : p.text);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

frmStKassImport::frmStKassImport(AppContext& ctx, QNetworkAccessManager* network, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_network(network)
{
    setObjectName(QStringLiteral("frmStKassImport"));
    setWindowTitle(QStringLiteral("Kassenimport"));
    // Without a network from the caller the window makes its own, parented to the window so Qt
    // deletes it with the window.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);

    auto* frame = new QGroupBox(QStringLiteral("Import Kassendaten"), this);
    frame->setObjectName(QStringLiteral("frImport"));
    m_sfDiskette = makeButton(frame, "sfDiskette", QStringLiteral("&Diskette"));
    m_txDiskette = readOnlyField(frame, "txDiskette");
    nameField(m_txDiskette, QStringLiteral("Tarifdatei"));
    m_sfDatei = makeChooserButton(frame, "sfDatei", QStringLiteral("Tarifdatei wählen"));
    m_sfInternet = makeButton(frame, "sfInternet", QStringLiteral("&Internet"));
    m_txInternet = readOnlyField(frame, "txInternet");
    nameField(m_txInternet, QStringLiteral("Internetadresse"));
    // About fifty average characters wide, so that a full path fits.
    m_txDiskette->setMinimumWidth(m_txDiskette->fontMetrics().averageCharWidth() * 50);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(m_sfDiskette, 0, 0);
    grid->addWidget(m_txDiskette, 0, 1);
    grid->addWidget(m_sfDatei, 0, 2);
    grid->addWidget(m_sfInternet, 1, 0);
    grid->addWidget(m_txInternet, 1, 1, 1, 2);

    m_pb1 = new QProgressBar(this);
    m_pb1->setObjectName(QStringLiteral("pb1"));
    m_pb1->setAccessibleName(QStringLiteral("Fortschritt"));
    m_pb1->setRange(0, 100);
    m_pb1->setValue(0);
    m_sfBeenden = makeButton(this, "sfBeenden", QStringLiteral("&Beenden"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_sfBeenden);
    auto* all = new QVBoxLayout(this);
    all->addWidget(frame);
    all->addLayout(buttons);
    all->addWidget(m_pb1);

    // The default path is tarif.txt in the home directory, shown with native separators;
    // importFromDisk converts it back before use.
    m_txDiskette->setText(QDir::toNativeSeparators(QDir(m_ctx.home()).filePath(QStringLiteral("tarif.txt"))));
    m_txInternet->setText(tariffDownloadAddress(m_ctx));

    connect(m_sfDatei, &QPushButton::clicked, this, &frmStKassImport::chooseFile);
    connect(m_sfDiskette, &QPushButton::clicked, this, &frmStKassImport::importFromDisk);
    connect(m_sfInternet, &QPushButton::clicked, this, &frmStKassImport::importFromInternet);
    connect(m_sfBeenden, &QPushButton::clicked, this, &QDialog::close);
}

frmStKassImport::~frmStKassImport() = default;

void frmStKassImport::chooseFile()
{
    const std::optional<QString> file = m_ctx.chooser().openFile(
        QStringLiteral("Datei öffnen"), QDir(m_ctx.home()).filePath(QStringLiteral("tarif.txt")),
        QStringLiteral("Tarifdatei (*.txt);;Alle Dateien (*)"));
    // A cancelled dialog gives no value, and a path that is not a regular file, such as a
    // directory, leaves the field as it was.
    if (file && QFileInfo(*file).isFile())
        m_txDiskette->setText(QDir::toNativeSeparators(*file));
}

bool frmStKassImport::importFromDisk()
{
    // Declared outside the block so that it outlives the hourglass; the cursor is back before
    // report shows its messages.
    TariffResult r;
    {
        Hourglass wait;
        r = fncKassAkt(m_ctx, QStringLiteral("OPX"), QDir::fromNativeSeparators(m_txDiskette->text()),
                       [this](qint64 line, qint64 lines) {
                           if (lines > 0 && lines <= INT_MAX)
                               m_pb1->setRange(0, static_cast<int>(lines));
                           m_pb1->setValue(static_cast<int>(std::min<qint64>(line, m_pb1->maximum())));
                           // Lets the bar repaint while the import blocks the event loop.
                           QCoreApplication::processEvents();
                       });
    }
    return report(r);
}

bool frmStKassImport::importFromInternet()
{
    TariffInternet r;
    {
        Hourglass wait;
        // Starts on the percentage scale, because an earlier run may have left the range at a line
        // count.
        m_pb1->setRange(0, 100);
        m_pb1->setValue(0);
        r = fncKassInternet(
            m_ctx, *m_network,
            [this](qint64 line, qint64 lines) {
                if (lines > 0 && lines <= INT_MAX)
                    m_pb1->setRange(0, static_cast<int>(lines));
                m_pb1->setValue(static_cast<int>(std::min<qint64>(line, m_pb1->maximum())));
                QCoreApplication::processEvents();
            },
            [this](qint64 received, qint64 total) {
                // A total of 0 or less gives no update; otherwise the bar shows a percentage, so
                // 30000 of 120000 bytes shows 25.
                if (total > 0)
                    m_pb1->setValue(static_cast<int>(std::clamp<qint64>(received * 100 / total, 0, 100)));
            });
    }
    // Any status other than Saved ends here without an import. A text without a title goes out as
    // a plain message, one with a title as a warning.
    if (r.download.status != TariffDownload::Status::Saved) {
        m_pb1->setValue(0);
        if (r.download.title.isEmpty())
            m_ctx.prompter().message(MsgIcon::None, QString(), r.download.text);
        else
            m_ctx.prompter().warning(r.download.title, r.download.text);
        return false;
    }
    // A saved download may still carry no import result; then nothing is reported and false is
    // returned.
    const bool applied = r.import && report(*r.import);
    if (applied) {
        // On success the bar goes back to 0..100 at zero; report already does this on failure.
        m_pb1->setRange(0, 100);
        m_pb1->setValue(0);
    }
    return applied;
}

bool frmStKassImport::report(const TariffResult& r)
{
    const QString problems = problemLines(r);
    if (!r.applied) {
        m_pb1->setRange(0, 100);
        m_pb1->setValue(0);
        m_ctx.prompter().warning(
            kHint, problems.isEmpty() ? QStringLiteral("Die Tarifdatei wurde nicht übernommen.") : problems);
        return false;
    }
    // Once set, applied stays true for the rest of the window, even if later imports fail.
    m_result.applied = true;
    if (!problems.isEmpty())
        m_ctx.prompter().warning(kHint, problems);
    // Problems are shown first as a warning, then the counts as the closing information.
    m_ctx.prompter().information(
        kHint, QStringLiteral("Datenabgleich abgeschlossen!\n\n") + tariffCountLines(r).join(QLatin1Char('\n')));
    return true;
}

StKassImportResult fncDlgStKassImport(AppContext& ctx, const StKassImportInput& input, QWidget* parent)
{
    // exec blocks until the window closes, and result is read from the window after that.
    frmStKassImport window(ctx, input.network, parent);
    window.exec();
    return window.result();
}

}  // namespace opx::ui
