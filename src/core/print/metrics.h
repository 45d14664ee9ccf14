#pragma once

// What the layout, the rendering and the stored file of print documents
// share: the limits of values, their clamping, and the fonts with their
// measures in twips.

#include "core/print/document.h"

#include <QFont>
#include <QFontMetricsF>

#include <array>
#include <memory>
#include <mutex>

namespace opx::print::detail {

// --- Limits ------------------------------------------------------------------------

constexpr int kCoordLimit = 10'000'000;
constexpr double kMinFontSize = 1;
constexpr double kMaxFontSize = 500;
constexpr int kMaxPenWidth = 2000;
constexpr int kTabStep = 720;
// Space between the header (footer) and the printable area.
constexpr int kHeaderGap = 60;

// A number rounded and held within [lo, hi]; not a number gives the value of the
// range nearest to 0.
int clampInt(double v, int lo, int hi);
int clampCoord(qint64 v);
double clampFontSize(double size);
Font saneFont(Font f);
// Colours are kept as opaque RGB so that they survive the "#rrggbb" of the file.
QColor opaque(const QColor& c);
int normAngle(int angle);

// --- Fonts and their metrics -------------------------------------------------------

// Fonts are sized in pixels of one twip each (points × 20), so that a painter
// scaled from twips to its device draws them at the right size on any device.
QFont makeQFont(const Font& f);

// The measures of one font in twips. Fonts are used without kerning, so that
// the width of a text of simple characters (Latin scripts) is the sum of the
// widths of its characters: those are measured once, which keeps the layout
// of long printouts fast. Other texts are measured as a whole.
class Metrics {
public:
    explicit Metrics(const Font& f);

    qreal width(QStringView text) const
    {
        qreal w = 0;
        const char16_t* p = text.utf16();
        for (qsizetype i = 0, n = text.size(); i < n; ++i) {
            if (!simple(p[i]))
                return measured(text);
            w += m_advance[p[i]];
        }
        return w;
    }

    // The number of characters from the start of the text that fit into the
    // width: none up to all.
    qsizetype fitting(QStringView text, qreal width) const
    {
        qreal w = 0;
        const char16_t* p = text.utf16();
        for (qsizetype i = 0, n = text.size(); i < n; ++i) {
            if (!simple(p[i]))
                return fittingMeasured(text, width);
            w += m_advance[p[i]];
            if (w > width)
                return i;
        }
        return text.size();
    }

    Font key;
    QFont font;
    int lineHeight = 1;
    qreal averageChar = 1;

private:
    static constexpr char16_t kSimpleEnd = 0x0300;

    static bool simple(char16_t u) { return u >= 0x20 && u < kSimpleEnd && !(u >= 0x7f && u < 0xa0) && u != 0xad; }

    qreal measured(QStringView text) const
    {
        std::lock_guard lock(m_mutex);
        return m_fm.horizontalAdvance(text.toString());
    }

    // Found by growing a guess and halving, as each measure costs.
    qsizetype fittingMeasured(QStringView text, qreal width) const
    {
        const qsizetype rest = text.size();
        qsizetype lo = 0;
        qsizetype hi = std::clamp<qsizetype>(static_cast<qsizetype>(width / averageChar) + 1, 1, rest);
        while (this->width(text.left(hi)) <= width) {
            lo = hi;
            if (hi == rest)
                return rest;
            hi = std::min(rest, hi * 2);
        }
        while (hi - lo > 1) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (this->width(text.left(mid)) <= width)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }

    QFontMetricsF m_fm;
    std::array<qreal, kSimpleEnd> m_advance{};
    mutable std::mutex m_mutex;
};

// The metrics of the font, from a small cache of the fonts used recently.
std::shared_ptr<const Metrics> metricsFor(const Font& font);

// A width in twips rounded up, ignoring the noise of measuring.
int ceilWidth(qreal w);

}  // namespace opx::print::detail
