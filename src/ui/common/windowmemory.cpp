#include "ui/common/windowmemory.h"

#include "core/common/settingkeys.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace opx::ui {

namespace {

namespace key = setting::window;

// Set on a window once its state has been restored, so that showing it again
// (a dialog run twice) leaves it as the user left it.
constexpr char kRestored[] = "opxWindowRestored";

// A window that is remembered: a top-level window or dialog with an objectName
// (not a menu, a tool tip or a drop-down list's popup).
QWidget* rememberedWindow(QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || !w->isWindow() || w->objectName().isEmpty())
        return nullptr;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog ? w : nullptr;
}

// The named widgets of that kind in the window itself, not in a window opened over it.
template <class T>
QList<T*> ownNamed(QWidget* window)
{
    QList<T*> found;
    for (T* child : window->findChildren<T*>()) {
        if (child->window() == window && !child->objectName().isEmpty())
            found << child;
    }
    return found;
}

QHeaderView* columnHeader(QAbstractItemView* view)
{
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->header();
    return nullptr;
}

QString join(const QString& a, const char* b)
{
    return a + QLatin1Char('/') + QLatin1String(b);
}

// The columns of one list while its window is open: the state restored or last
// seen and the column count it belongs to. Before the list's columns go (its
// model cleared or reset) it takes their state; once the list has that many
// columns again it gives the state back.
class ColumnMemory final : public QObject {
public:
    ColumnMemory(QHeaderView* header, QByteArray state, int count)
        : QObject(header), m_header(header), m_state(std::move(state)), m_count(count)
    {
        connect(header, &QHeaderView::sectionCountChanged, this, [this](int, int now) { countChanged(now); });
        watchModel();
        if (m_count > 0 && header->count() == m_count)
            m_header->restoreState(m_state);
    }

    static ColumnMemory* of(const QHeaderView* header)
    {
        for (QObject* child : header->children()) {
            if (auto* memory = dynamic_cast<ColumnMemory*>(child))
                return memory;
        }
        return nullptr;
    }

    // What to save: the columns as shown, or as they were before they went.
    std::pair<QByteArray, int> current() const
    {
        if (m_header->count() > 0)
            return {m_header->saveState(), m_header->count()};
        return {m_state, m_count};
    }

private:
    void watchModel()
    {
        QAbstractItemModel* model = m_header->model();
        if (model == m_model)
            return;
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        m_model = model;
        if (!model)
            return;
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &ColumnMemory::take);
        connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, &ColumnMemory::take);
    }

    void take()
    {
        if (m_pending || m_header->count() == 0)
            return;
        m_state = m_header->saveState();
        m_count = m_header->count();
    }

    void countChanged(int now)
    {
        watchModel();
        if (m_pending || now <= 0 || now != m_count || m_state.isEmpty())
            return;
        // Given back once the model's change is through and the window has
        // done what it does with new columns (fitting them to their contents).
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            if (m_header->count() == m_count)
                m_header->restoreState(m_state);
        });
    }

    QHeaderView* m_header;
    QPointer<QAbstractItemModel> m_model;
    QByteArray m_state;
    int m_count;
    bool m_pending = false;
};

}  // namespace

WindowMemory::WindowMemory(QSettings& settings, QObject* parent) : QObject(parent), m_settings(settings) {}

void WindowMemory::watchApplication()
{
    QCoreApplication::instance()->installEventFilter(this);
}

QString WindowMemory::group(const QWidget* window) const
{
    return QLatin1String(key::Group) + QLatin1Char('/') + window->objectName();
}

void WindowMemory::restore(QWidget* window)
{
    const QString g = group(window);
    const QByteArray geometry = m_settings.value(join(g, key::Geometry)).toByteArray();
    if (!geometry.isEmpty() && window->restoreGeometry(geometry))
        keepOnScreen(window);

    const QString splitters = join(g, key::Splitters);
    for (QSplitter* splitter : ownNamed<QSplitter>(window)) {
        const QByteArray state = m_settings.value(splitters + QLatin1Char('/') + splitter->objectName()).toByteArray();
        if (!state.isEmpty())
            splitter->restoreState(state);
    }

    const QString columns = join(g, key::Columns);
    for (QAbstractItemView* view : ownNamed<QAbstractItemView>(window)) {
        QHeaderView* header = columnHeader(view);
        if (!header || ColumnMemory::of(header))
            continue;
        const QString list = columns + QLatin1Char('/') + view->objectName();
        new ColumnMemory(header, m_settings.value(join(list, key::ColumnState)).toByteArray(),
                         m_settings.value(join(list, key::ColumnCount)).toInt());
    }
}

void WindowMemory::save(QWidget* window)
{
    const QString g = group(window);
    m_settings.setValue(join(g, key::Geometry), window->saveGeometry());

    const QString splitters = join(g, key::Splitters);
    for (QSplitter* splitter : ownNamed<QSplitter>(window))
        m_settings.setValue(splitters + QLatin1Char('/') + splitter->objectName(), splitter->saveState());

    const QString columns = join(g, key::Columns);
    for (QAbstractItemView* view : ownNamed<QAbstractItemView>(window)) {
        const QHeaderView* header = columnHeader(view);
        if (!header)
            continue;
        const ColumnMemory* memory = ColumnMemory::of(header);
        const auto [state, count] =
            memory ? memory->current() : std::pair<QByteArray, int>{header->saveState(), header->count()};
        if (count <= 0 || state.isEmpty())
            continue;
        const QString list = columns + QLatin1Char('/') + view->objectName();
        m_settings.setValue(join(list, key::ColumnState), state);
        m_settings.setValue(join(list, key::ColumnCount), count);
    }
}

bool WindowMemory::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous())
        return false;
    QWidget* window = rememberedWindow(watched);
    if (!window)
        return false;
    if (type == QEvent::Hide) {
        save(window);
    } else if (!window->property(kRestored).toBool()) {
        window->setProperty(kRestored, true);
        restore(window);
    }
    return false;
}

QRect keptWithin(const QRect& rect, const QRect& available)
{
    if (available.isEmpty())
        return rect;
    QRect kept(rect.topLeft(),
               QSize(std::min(rect.width(), available.width()), std::min(rect.height(), available.height())));
    kept.moveLeft(std::clamp(kept.left(), available.left(), available.left() + available.width() - kept.width()));
    kept.moveTop(std::clamp(kept.top(), available.top(), available.top() + available.height() - kept.height()));
    return kept;
}

void keepOnScreen(QWidget* window)
{
    const QRect frame = window->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect kept = keptWithin(frame, screen->availableGeometry());
    if (kept.size() != frame.size())
        window->resize(window->size() - (frame.size() - kept.size()));
    if (kept.topLeft() != frame.topLeft())
        window->move(kept.topLeft());
}

}  // namespace opx::ui
