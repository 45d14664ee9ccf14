/*
 * Builds the progress window as a label above a bar, and fits 64-bit counts into the bar's int
 * range. setProgress sets the range, places the value and then lets pending events run. value and
 * maximum read the bar back, so for large counts they return the scaled numbers, not the ones
 * given.
 */
#include "ui/common/frmprogressbar.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace opx::ui {

namespace {

const QString kWait = QStringLiteral("Bitte warten ...");

// QProgressBar counts in int: long counts are scaled into its range.
int scaled(qint64 value, qint64 maximum)
{
    // Counts that fit in an int are only clamped to 0..maximum. Larger ones become a share of
    // INT_MAX: value 3,000,000,000 of maximum 6,000,000,000 gives about INT_MAX / 2.
    if (maximum <= INT_MAX)
        return static_cast<int>(std::clamp<qint64>(value, 0, maximum));
    return static_cast<int>(static_cast<double>(std::clamp<qint64>(value, 0, maximum)) / maximum * INT_MAX);
}

}  // namespace

frmProgressBar::frmProgressBar(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProgressBar"));
    setWindowTitle(kWait);
    setWindowModality(Qt::ApplicationModal);
    m_lbText = new QLabel(kWait, this);
    m_lbText->setObjectName(QStringLiteral("lbText"));
    m_pb1 = new QProgressBar(this);
    m_pb1->setObjectName(QStringLiteral("pb1"));
    m_pb1->setAccessibleName(kWait);
    m_pb1->setRange(0, 100);
    m_pb1->setValue(0);
    m_pb1->setMinimumWidth(m_pb1->fontMetrics().averageCharWidth() * 50);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbText);
    layout->addWidget(m_pb1);
}

void frmProgressBar::setProgress(qint64 value, qint64 maximum)
{
    if (maximum <= 0) {
        m_pb1->setRange(0, 0);
    } else {
        // The range is reset only when its top changes, so repeated calls with the same maximum
        // just move the value.
        const int top = maximum <= INT_MAX ? static_cast<int>(maximum) : INT_MAX;
        if (m_pb1->maximum() != top)
            m_pb1->setRange(0, top);
        m_pb1->setValue(scaled(value, maximum));
    }
    QCoreApplication::processEvents();
}

int frmProgressBar::value() const
{
    return m_pb1->value();
}

int frmProgressBar::maximum() const
{
    return m_pb1->maximum();
}

}  // namespace opx::ui
