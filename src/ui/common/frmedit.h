#pragma once

#include "ui/print/frmdruck.h"

#include <QDialog>
#include <QString>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace opx {
class AppContext;
}

namespace opx::ui {

struct EditInput {
    QString text{};     // the text shown; when empty and a file is given, the file's content
    QString file{};     // the file "&Speichern" writes; empty for none
    QString caption{};  // the window's caption, also the printout's header
    bool readOnly = false;
};

struct EditResult {
    QString text{};  // the edited text after "&OK" or F12; the text given otherwise
};

// The text window: a text to read or edit, saved to a file, printed through
// the preview or copied to the clipboard. "&OK" and F12 take the edited text,
// "&Abbrechen" and Esc keep the text given.
class frmEdit final : public QDialog {
    Q_OBJECT

public:
    explicit frmEdit(AppContext& ctx, QWidget* parent = nullptr);

    void load(const EditInput& input);
    // The text of the box, with CR LF line ends when the text shown had them.
    QString text() const;
    EditResult result() const { return m_result; }

    void sfOK_Click();
    // Offers the save dialog in the file's folder; the text goes to the file
    // chosen there, or to the given file when the dialog is cancelled.
    void sfSpeichern_Click();
    void sfDrucken_Click();
    void sfKopieren_Click();

    // Shows a printout in the preview (fncDlgDruck by default); tests look at
    // what the window hands over instead.
    std::function<DruckResult(DruckInput)> showPreview;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppContext& m_ctx;
    EditInput m_input;
    EditResult m_result;
    bool m_crlf = false;

    QPlainTextEdit* m_txText;
    QPushButton* m_sfOK;
    QPushButton* m_sfAbbrechen;
    QPushButton* m_sfSpeichern;
    QPushButton* m_sfDrucken;
    QPushButton* m_sfKopieren;
};

// fncDlgEdit: the text window, modal. A file given that does not exist gives
// the warning "Datei ... nicht gefunden!" and an empty result.
EditResult fncDlgEdit(AppContext& ctx, EditInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
