/*
 * A fixed-size dialog with one masked field and an OK button. sfOK_Click copies the typed text
 * into m_result and accepts. fncDlgPWD shows the dialog modally and returns the text only when it
 * was accepted.
 */
#include "ui/common/frmdlgpwd.h"

#include "ui/common/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace opx::ui {

frmDlgPWD::frmDlgPWD(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDlgPWD"));
    setWindowTitle(QStringLiteral("Passwort"));
    m_txPWD = makeLineEdit(this, "txPWD");
    m_txPWD->setEchoMode(QLineEdit::Password);
    m_txPWD->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    // The field is at least 24 average characters wide.
    m_txPWD->setMinimumWidth(m_txPWD->fontMetrics().averageCharWidth() * 24);
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    // Because OK is the default button, Enter in the field triggers it.
    m_sfOK->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(makeLabel(QStringLiteral("&Passwort"), m_txPWD));
    row->addWidget(m_txPWD, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_sfOK);
    auto* all = new QVBoxLayout(this);
    all->addLayout(row);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_sfOK, &QPushButton::clicked, this, &frmDlgPWD::sfOK_Click);
}

void frmDlgPWD::sfOK_Click()
{
    m_result = m_txPWD->text();
    accept();
}

PwdResult fncDlgPWD(AppContext&, PwdInput, QWidget* parent)
{
    frmDlgPWD window(parent);
    // Escape or closing the window rejects, which gives the empty default text.
    if (window.exec() != QDialog::Accepted)
        return {};
    return {.text = window.result()};
}

}  // namespace opx::ui
