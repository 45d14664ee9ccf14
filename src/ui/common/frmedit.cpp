/*
 * Shows a text, given directly or read from a file, in a fixed-font editor without line wrapping,
 * with buttons to save, print, copy or confirm it. fncDlgEdit checks that the file exists, then
 * calls load() before exec to set the caption, the text, read-only mode and the line-ending mode.
 * text() is what every output uses, and it puts CR LF back when the loaded text had it. Printing
 * goes through the showPreview member, which the constructor points at fncDlgDruck.
 */
#include "ui/common/frmedit.h"

#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/filechoice.h"
#include "core/common/files.h"
#include "core/common/prompter.h"
#include "core/shell/textprint.h"
#include "ui/common/controls.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace opx::ui {

frmEdit::frmEdit(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmEdit"));
    m_txText = new QPlainTextEdit(this);
    m_txText->setObjectName(QStringLiteral("txText"));
    // The box has no visible label, so a hidden one gives it its accessible name.
    nameField(m_txText, QStringLiteral("Text"));
    m_txText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Lines are not wrapped, so a fixed-width layout keeps its columns.
    m_txText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    m_sfAbbrechen = makeButton(this, "sfAbbrechen", QStringLiteral("&Abbrechen"));
    m_sfSpeichern = makeButton(this, "sfSpeichern", QStringLiteral("&Speichern"));
    m_sfDrucken = makeButton(this, "sfDrucken", QStringLiteral("&Drucken"));
    m_sfKopieren = makeButton(this, "sfKopieren", QStringLiteral("&In Zwischenablage kopieren"));
    m_sfOK->setDefault(true);
    setTabChain({m_txText, m_sfSpeichern, m_sfDrucken, m_sfKopieren, m_sfOK, m_sfAbbrechen});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_sfSpeichern);
    buttons->addWidget(m_sfDrucken);
    buttons->addWidget(m_sfKopieren);
    buttons->addStretch(1);
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfAbbrechen);
    auto* all = new QVBoxLayout(this);
    all->addWidget(m_txText, 1);
    all->addLayout(buttons);
    resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 30);

    // Printing calls this member, so another handler can be set after construction.
    showPreview = [this](DruckInput input) { return fncDlgDruck(m_ctx, std::move(input), this); };

    connect(m_sfOK, &QPushButton::clicked, this, &frmEdit::sfOK_Click);
    connect(m_sfAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_sfSpeichern, &QPushButton::clicked, this, &frmEdit::sfSpeichern_Click);
    connect(m_sfDrucken, &QPushButton::clicked, this, &frmEdit::sfDrucken_Click);
    connect(m_sfKopieren, &QPushButton::clicked, this, &frmEdit::sfKopieren_Click);
}

void frmEdit::load(const EditInput& input)
{
    m_input = input;
    // The result starts as the input text, so a cancelled dialog returns the text unchanged.
    m_result = {.text = input.text};
    setWindowTitle(input.caption);
    QString shown = input.text;
    // The file is read only when no text is given; a given text takes priority.
    if (shown.isEmpty() && !input.file.isEmpty())
        shown = fncFiletoString(m_ctx, input.file);
    // The box holds line feeds only; a text with CR LF gets them back in text().
    m_crlf = shown.contains(QStringLiteral("\r\n"));
    m_txText->setPlainText(shown);
    m_txText->setReadOnly(input.readOnly);
    // Saving needs a source file and a text that is not read-only.
    m_sfSpeichern->setEnabled(!input.file.isEmpty() && !input.readOnly);
}

QString frmEdit::text() const
{
    QString shown = m_txText->toPlainText();
    if (m_crlf)
        shown.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return shown;
}

void frmEdit::sfOK_Click()
{
    m_result = {.text = text()};
    accept();
}

void frmEdit::sfSpeichern_Click()
{
    if (m_input.file.isEmpty() || m_input.readOnly)
        return;
    const QFileInfo file(m_input.file);
    // The whole path chosen is kept, so the text lands in the folder the user picked.
    QString target = fncBrowseForFile(m_ctx, {.action = BrowseAction::Save,
                                              .title = QStringLiteral("Textdatei speichern unter"),
                                              .startFolder = file.absolutePath(),
                                              .filter = QStringLiteral("Textdateien (*.txt)|*.txt"),
                                              .fullPath = true,
                                              .fileName = file.fileName()});
    // When the chooser returns nothing, the text is saved to the file it came from.
    if (target.isEmpty())
        target = m_input.file;
    // The confirmation is shown only when writing succeeds.
    if (fncStringtoFile(m_ctx, target, text()))
        m_ctx.prompter().information(QStringLiteral("Hinweis"), QStringLiteral("Text wurde gespeichert unter: ") +
                                                                    QDir::toNativeSeparators(target));
}

void frmEdit::sfDrucken_Click()
{
    // The print document is built from the window title, the current text and today's date from
    // the context's clock.
    showPreview({.document = textDocument(windowTitle(), text(), m_ctx.clock().today())});
}

void frmEdit::sfKopieren_Click()
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text());
}

void frmEdit::keyPressEvent(QKeyEvent* event)
{
    // F12 with any modifiers except Shift acts as OK. Other keys, including Escape, go to QDialog.
    if (event->key() == Qt::Key_F12 && !(event->modifiers() & Qt::ShiftModifier)) {
        sfOK_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

EditResult fncDlgEdit(AppContext& ctx, EditInput input, QWidget* parent)
{
    // A missing file gives a warning and an empty result, and the window is not shown.
    if (!input.file.isEmpty() && !QFileInfo::exists(input.file)) {
        ctx.prompter().warning(
            QStringLiteral("ZOR - Achtung"),
            QStringLiteral("Datei ") + QDir::toNativeSeparators(input.file) + QStringLiteral(" nicht gefunden!"));
        return {};
    }
    frmEdit window(ctx, parent);
    window.load(input);
    window.exec();
    // The result holds the confirmed text, or the input text when the dialog was cancelled.
    return window.result();
}

}  // namespace opx::ui
