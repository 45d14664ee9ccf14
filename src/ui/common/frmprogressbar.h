#pragma once

#include <QDialog>
#include <QString>
#include <QtGlobal>

class QLabel;
class QProgressBar;

namespace opx::ui {

// The progress window: caption and label "Bitte warten ..." and a progress
// bar; the caller sets the caption and the bar's value and closes it when
// done. Each value lets pending events run, so the window paints and the
// program stays responsive while the work goes on.
class frmProgressBar final : public QDialog {
    Q_OBJECT

public:
    explicit frmProgressBar(QWidget* parent = nullptr);

    // The bar at value of maximum; a maximum of 0 or less shows a busy bar.
    void setProgress(qint64 value, qint64 maximum);
    int value() const;
    int maximum() const;

private:
    QLabel* m_lbText = nullptr;
    QProgressBar* m_pb1 = nullptr;
};

}  // namespace opx::ui
