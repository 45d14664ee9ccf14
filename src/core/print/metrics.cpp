/*
 * Clamps layout values into their limits and builds fonts measured in twips: makeQFont sizes a
 * QFont at points × 20 pixels, Metrics measures it on a 1440-dpi image, and metricsFor hands out
 * shared Metrics from a mutex-guarded cache of the 32 most recently used fonts. The cache is
 * emptied by a routine registered with qAddPostRoutine, so that no cached QFont outlives the
 * application object.
 */
#include "core/print/metrics.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace opx::print::detail {

int clampInt(double v, int lo, int hi)
{
    // With lo 5 and hi 10 this gives 5, with -10..-3 it gives -3, and with -5..5 it gives 0.
    if (std::isnan(v))
        return lo > 0 ? lo : (hi < 0 ? hi : 0);
    // Clamping comes before rounding, so lround never sees a value outside int: 2.5 gives 3, 1e12
    // gives hi.
    return static_cast<int>(std::lround(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi))));
}

int clampCoord(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, -kCoordLimit, kCoordLimit));
}

double clampFontSize(double size)
{
    // std::clamp passes NaN through unchanged, so it is replaced by 10 points first.
    if (std::isnan(size))
        return 10;
    return std::clamp(size, kMinFontSize, kMaxFontSize);
}

Font saneFont(Font f)
{
    f.size = clampFontSize(f.size);
    return f;
}

QColor opaque(const QColor& c)
{
    if (!c.isValid())
        return QColor(Qt::black);
    return QColor(qRed(c.rgb()), qGreen(c.rgb()), qBlue(c.rgb()));
}

int normAngle(int angle)
{
    // The remainder keeps the sign of the angle: 3700 gives 100 and -3700 gives -100.
    return angle % 3600;
}

// --- Fonts and their metrics -------------------------------------------------------

QFont makeQFont(const Font& f)
{
    QFont q(f.name);
    // Typewriter families the platform may lack fall back to a fixed-pitch
    // font, so that columns of a printout stay aligned.
    static const QStringList fixedPitch{QStringLiteral("Courier New"), QStringLiteral("Courier"),
                                        QStringLiteral("Lucida Console"), QStringLiteral("Consolas")};
    if (fixedPitch.contains(f.name, Qt::CaseInsensitive)) {
        q.setStyleHint(QFont::TypeWriter);
        q.setFixedPitch(true);
    }
    // A 12 pt font gives 240 pixels of one twip each; the size is clamped again here, so a Font
    // that did not pass through saneFont still lands within 1..500 points.
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(clampFontSize(f.size) * 20))));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(false);
    return q;
}

// A device of 1440 dots per inch: its pixels are twips.
const QImage& twipsDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        // 1440 dots per inch divided by 0.0254 metres per inch is about 56693 dots per metre, so
        // QFontMetricsF on this image reports twips.
        img.setDotsPerMeterX(56693);
        img.setDotsPerMeterY(56693);
        return img;
    }();
    return device;
}

Metrics::Metrics(const Font& f) : key(f), font(makeQFont(f)), m_fm(font, &twipsDevice())
{
    lineHeight = std::max(1, static_cast<int>(std::lround(m_fm.lineSpacing())));
    // Kept at least 1 because fittingMeasured divides the width by it.
    averageChar = std::max<qreal>(1, m_fm.averageCharWidth());
    // Only characters that simple() accepts get an advance; the other slots stay 0 and are never
    // read, as width() and fitting() leave the table at the first such character.
    for (char16_t c = 0; c < kSimpleEnd; ++c)
        m_advance[c] = simple(c) ? m_fm.horizontalAdvance(QChar(c)) : 0;
}

namespace {

// The metrics of the fonts used recently. Emptied when the application ends,
// as fonts must not outlive it.
struct MetricsCache {
    std::mutex mutex;
    std::vector<std::shared_ptr<const Metrics>> entries;
    bool cleanupRegistered = false;
};

MetricsCache& metricsCache()
{
    static MetricsCache cache;
    return cache;
}

void clearMetricsCache()
{
    MetricsCache& cache = metricsCache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
    cache.cleanupRegistered = false;
}

}  // namespace

std::shared_ptr<const Metrics> metricsFor(const Font& font)
{
    // The cache is keyed by the sanitized font, so fonts that differ only in out-of-range sizes
    // share one entry.
    const Font f = saneFont(font);
    MetricsCache& cache = metricsCache();
    std::lock_guard lock(cache.mutex);
    auto& entries = cache.entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if ((*it)->key == f) {
            // std::rotate moves the hit to the front and shifts the entries before it back by one,
            // keeping the list ordered from most to least recently used.
            if (it != entries.begin())
                std::rotate(entries.begin(), it, it + 1);
            return entries.front();
        }
    }
    // clearMetricsCache resets the flag, so a cache refilled after it ran registers the routine
    // again.
    if (!cache.cleanupRegistered) {
        qAddPostRoutine(clearMetricsCache);
        cache.cleanupRegistered = true;
    }
    // The least recently used entry is dropped; callers still holding its shared_ptr keep their
    // Metrics alive.
    if (entries.size() >= 32)
        entries.pop_back();
    entries.insert(entries.begin(), std::make_shared<const Metrics>(f));
    return entries.front();
}

int ceilWidth(qreal w)
{
    // Subtracting 1e-6 lets measuring noise such as 100.0000001 give 100 rather than 101; negative
    // widths give 0.
    return std::clamp(static_cast<int>(std::ceil(w - 1e-6)), 0, kCoordLimit);
}

}  // namespace opx::print::detail
