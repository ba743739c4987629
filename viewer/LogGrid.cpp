/*
 * Shows a ResultSetModel through a GridColumns proxy, which centres every cell and substitutes
 * configured titles. The view and the set's current row are kept in step both ways: followCurrent
 * moves the selection when the set moves, and the currentRowChanged handler moves the set when the
 * operator picks a row, with m_following stopping the echo. Reaching the top or the end through
 * the scroll bar, the wheel or the keys asks the set for more rows. Rows added or removed at the
 * top shift the scroll value. busyChanged drives a delayed notice with a cancel button.
 */
#include "viewer/LogGrid.h"

#include "common/ViewerFonts.h"
#include "log/ResultSet.h"
#include "log/ResultSetModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

// The grid's own titles and centring over the shared binding.
class GridColumns : public QIdentityProxyModel {
public:
    GridColumns(const QList<GridColumn> &columns, QObject *parent)
        : QIdentityProxyModel(parent), m_columns(columns) {}

    // Every cell reports centred alignment; all other roles pass through to the binding unchanged.
    QVariant data(const QModelIndex &index, int role) const override {
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return QIdentityProxyModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        const QVariant value = QIdentityProxyModel::headerData(section, orientation, role);
        // Only horizontal display titles are replaced. The source's header text is looked up among
        // the configured names, ignoring case, and a non-empty configured title wins; otherwise
        // the source text stays.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return value;
        const int i = configured(value.toString());
        return i >= 0 && !m_columns[i].title.isEmpty() ? QVariant(m_columns[i].title) : value;
    }

    // Returns the index of the first configured column whose name matches, ignoring case, or -1.
    int configured(const QString &name) const {
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

private:
    QList<GridColumn> m_columns;
};

LogGrid::LogGrid(ResultSetModel &binding, const QList<GridColumn> &columns, QWidget *parent)
    : QTableView(parent), m_binding(binding), m_proxy(new GridColumns(columns, this)),
      m_columns(columns) {
    m_proxy->setSourceModel(&binding);
    setModel(m_proxy);
    setFont(ViewerFonts::arial(8));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font's line height plus 5 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 5);
    horizontalHeader()->setFont(ViewerFonts::arial(8, true));
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);

    connect(m_proxy, &QAbstractItemModel::modelReset, this, &LogGrid::arrangeColumns);
    ResultSet &set = binding.resultSet();
    connect(&set, &ResultSet::currentChanged, this, &LogGrid::followCurrent);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // m_following is true while followCurrent sets the selection, so a move that came
                // from the set is not sent back to it.
                if (!m_following && current.isValid())
                    resultSet().moveTo(current.row());
            });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LogGrid::onScroll);

    // Rows that come in above or leave from above keep the rows in sight where they are.
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // When rowCount equals last + 1, every row is new and there was nothing in sight
                // to keep, so nothing shifts. With ScrollPerItem the scroll value counts rows:
                // viewing from row 10 when rows 0 to 49 arrive moves the value to 60.
                // updateGeometries runs first so the range already covers the new rows and the
                // value is not clamped.
                if (first != 0 || model()->rowCount() == last + 1)
                    return;
                updateGeometries();
                verticalScrollBar()->setValue(verticalScrollBar()->value() + last + 1);
            });
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                if (first != 0)
                    return;
                // The value is read before updateGeometries, whose smaller range may clamp it.
                // Removing rows 0 to 4 while viewing from row 10 leaves a value of 5, and the
                // value never goes below 0.
                const int value = verticalScrollBar()->value();
                updateGeometries();
                verticalScrollBar()->setValue(std::max(0, value - (last + 1)));
            });

    // The notice of a slow fetch, shown only when it lasts.
    m_busy = new QFrame(this);
    m_busy->setObjectName(QStringLiteral("AvisoConsulta"));
    m_busy->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_busy->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(m_busy);
    auto *label = new QLabel(QStringLiteral("Consultando la base de datos..."), m_busy);
    auto *bar = new QProgressBar(m_busy);
    // A range of 0 to 0 turns the bar into an endless busy indicator.
    bar->setRange(0, 0);
    bar->setFixedWidth(90);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), m_busy);
    cancel->setObjectName(QStringLiteral("CancelarConsulta"));
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(cancel);
    m_busy->hide();
    connect(cancel, &QPushButton::clicked, this, [this] { resultSet().cancel(); });
    m_busyDelay = new QTimer(this);
    m_busyDelay->setSingleShot(true);
    // The notice appears only if the set is still busy 300 ms after it turned busy. A fetch that
    // ends earlier stops the timer, so the notice never shows.
    m_busyDelay->setInterval(300);
    connect(m_busyDelay, &QTimer::timeout, this, [this] {
        placeBusyNotice();
        m_busy->show();
        m_busy->raise();
    });
    connect(&set, &ResultSet::busyChanged, this, [this](bool busy) {
        if (busy) {
            m_busyDelay->start();
        } else {
            m_busyDelay->stop();
            m_busy->hide();
        }
    });

    // Columns are arranged now and again after each model reset; a set that is already positioned
    // gets its row selected at once.
    arrangeColumns();
    if (set.current() >= 0)
        followCurrent(set.current());
}

ResultSet &LogGrid::resultSet() const {
    return m_binding.resultSet();
}

// The set's columns come in the table's order: the grid shows the listed
// ones in its own order and hides the rest.
void LogGrid::arrangeColumns() {
    QHeaderView *header = horizontalHeader();
    const int count = m_proxy->columnCount();
    int place = 0;
    // Each listed column that the set has takes the next visual place, and a listed name missing
    // from the set takes no place. Example: with set columns Fecha, Bit1 and Word3 and the list
    // Word3, Fecha, Word3 moves to place 0, Fecha lands at place 1, and Bit1, left at place 2, is
    // hidden.
    for (const GridColumn &column : std::as_const(m_columns)) {
        for (int logical = 0; logical < count; ++logical) {
            const QString name = m_binding.resultSet().columnNames().value(logical);
            if (name.compare(column.name, Qt::CaseInsensitive) != 0)
                continue;
            header->moveSection(header->visualIndex(logical), place++);
            setColumnHidden(logical, false);
            header->resizeSection(logical, column.width);
            break;
        }
    }
    // Every logical column whose visual place lies past the listed ones is hidden.
    for (int logical = 0; logical < count; ++logical)
        if (header->visualIndex(logical) >= place)
            setColumnHidden(logical, true);
}

void LogGrid::followCurrent(int row) {
    // Rows outside the model are ignored, and a row that is already current is left alone so the
    // view does not scroll again.
    if (row < 0 || row >= m_proxy->rowCount())
        return;
    // The current index goes in the leftmost shown column, or in column 0 when the header reports
    // none.
    const int column = horizontalHeader()->logicalIndex(0);
    const QModelIndex index = m_proxy->index(row, std::max(column, 0));
    if (currentIndex().row() == row)
        return;
    m_following = true;
    // ClearAndSelect with Rows highlights the whole row and drops any previous selection.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
    m_following = false;
}

void LogGrid::onScroll(int value) {
    // Reaching the top of the scroll bar asks the set for earlier rows when it can fetch them.
    if (value == verticalScrollBar()->minimum() && resultSet().canFetchBefore())
        resultSet().fetchBefore();
}

QString LogGrid::shownColumn(int place) const {
    // Returns an empty string for a place beyond the header or a hidden column.
    const int logical = horizontalHeader()->logicalIndex(place);
    if (logical < 0 || isColumnHidden(logical))
        return {};
    return m_binding.resultSet().columnNames().value(logical);
}

QString LogGrid::shownTitle(int place) const {
    const int logical = horizontalHeader()->logicalIndex(place);
    if (logical < 0 || isColumnHidden(logical))
        return {};
    return m_proxy->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString LogGrid::cellText(int row, const QString &column) const {
    const int logical = m_binding.resultSet().columnIndex(column);
    return m_proxy->index(row, logical).data().toString();
}

bool LogGrid::busyNoticeShown() const {
    return m_busy->isVisible();
}

void LogGrid::placeBusyNotice() {
    // Sized to its content and centred in the grid; it is placed again on each resize and each
    // time the delay runs out.
    m_busy->adjustSize();
    m_busy->move((width() - m_busy->width()) / 2, (height() - m_busy->height()) / 2);
}

// Past the first or the last row held, the keys and the wheel go on into
// the rows not yet read, as the scroll bar does.
void LogGrid::keyPressEvent(QKeyEvent *event) {
    ResultSet &set = resultSet();
    const int row = currentIndex().row();
    const bool up = event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp;
    const bool down = event->key() == Qt::Key_Down || event->key() == Qt::Key_PageDown;
    // Up or PageUp on row 0 moves the set back instead of moving the view, when the set has
    // earlier rows. Down or PageDown on the last row held moves the set forward, when it has later
    // rows. In both cases the event goes no further.
    if (up && row == 0 && set.canFetchBefore()) {
        set.prior();
        return;
    }
    if (down && row == set.rowCount() - 1 && set.canFetchMore()) {
        set.next();
        return;
    }
    QTableView::keyPressEvent(event);
}

void LogGrid::wheelEvent(QWheelEvent *event) {
    QScrollBar *bar = verticalScrollBar();
    // A positive y delta is the wheel turned upward. The fetch is requested first, and the event
    // still scrolls the view as usual.
    if (event->angleDelta().y() > 0 && bar->value() == bar->minimum() &&
        resultSet().canFetchBefore())
        resultSet().fetchBefore();
    else if (event->angleDelta().y() < 0 && bar->value() == bar->maximum() &&
             resultSet().canFetchMore())
        resultSet().fetchMore();
    QTableView::wheelEvent(event);
}

void LogGrid::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    placeBusyNotice();
}
