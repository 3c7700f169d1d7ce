#include "platform/ToolBands.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolBar>

#include <algorithm>

namespace pelmora {

ToolBands::ToolBands(QMainWindow *window) : QObject(window), m_window(window)
{
    for (QToolBar *band : window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        if (window->toolBarArea(band) == Qt::TopToolBarArea && band->isMovable())
            band->installEventFilter(this);
    }
}

ToolBands::Rows ToolBands::rows() const
{
    QList<QToolBar *> bands;
    for (QToolBar *band : m_window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        if (m_window->toolBarArea(band) == Qt::TopToolBarArea && !band->isHidden())
            bands << band;
    }
    std::sort(bands.begin(), bands.end(), [](QToolBar *a, QToolBar *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    Rows result;
    int rowTop = -1;
    for (QToolBar *band : bands) {
        if (result.isEmpty() || band->y() != rowTop) {
            result.append(QList<QToolBar *>());
            rowTop = band->y();
        }
        result.last().append(band);
    }
    return result;
}

void ToolBands::arrange(const Rows &wanted)
{
    Rows target;
    for (const QList<QToolBar *> &row : wanted) {
        if (!row.isEmpty())
            target.append(row);
    }
    if (target == rows())
        return;
    // Merge everything into one row, then append each band in order: adding
    // a band the window already holds moves it to the end of the last row.
    for (const QList<QToolBar *> &row : target) {
        for (QToolBar *band : row)
            m_window->removeToolBarBreak(band);
    }
    for (qsizetype index = 0; index < target.size(); ++index) {
        if (index > 0)
            m_window->addToolBarBreak(Qt::TopToolBarArea);
        for (QToolBar *band : target[index]) {
            m_window->addToolBar(Qt::TopToolBarArea, band);
            band->show();
        }
    }
}

bool ToolBands::onHandle(QToolBar *band, QPoint pos) const
{
    QStyleOptionToolBar option;
    option.initFrom(band);
    option.features = QStyleOptionToolBar::Movable;
    option.toolBarArea = Qt::TopToolBarArea;
    option.state |= QStyle::State_Horizontal;
    return band->style()->subElementRect(QStyle::SE_ToolBarHandle, &option, band).contains(pos);
}

ToolBands::Rows ToolBands::rowsWithBandAt(QPoint globalPos) const
{
    const QPoint topLeft = m_window->mapFromGlobal(globalPos) - m_grip;
    const QPoint centre = topLeft + QPoint(m_dragged->sizeHint().width() / 2, m_dragged->height() / 2);

    Rows result = m_startRows;
    QList<QList<int>> centres = m_centres;
    for (qsizetype row = 0; row < result.size(); ++row) {
        const qsizetype index = result[row].indexOf(m_dragged);
        if (index >= 0) {
            result[row].removeAt(index);
            centres[row].removeAt(index);
        }
    }
    qsizetype row = 0;
    while (row < result.size() && centre.y() > m_rowBottoms[row])
        ++row;
    if (row == result.size()) {
        // Below the last row by more than half a band: a row of its own.
        if (centre.y() > m_rowBottoms.last() + m_dragged->height() / 2)
            result.append(QList<QToolBar *>());
        else
            row = result.size() - 1;
    }
    const QList<int> &rowCentres = row < centres.size() ? centres[row] : QList<int>();
    const qsizetype index = std::count_if(rowCentres.begin(), rowCentres.end(),
                                          [&](int x) { return x < centre.x(); });
    result[row].insert(index, m_dragged);
    return result;
}

bool ToolBands::eventFilter(QObject *watched, QEvent *event)
{
    auto *band = qobject_cast<QToolBar *>(watched);
    if (!band)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !onHandle(band, mouse->position().toPoint()))
            return false;
        m_dragged = band;
        m_grip = mouse->position().toPoint();
        m_startRows = rows();
        m_rowBottoms.clear();
        m_centres.clear();
        for (const QList<QToolBar *> &row : std::as_const(m_startRows)) {
            m_rowBottoms << row.first()->geometry().bottom();
            QList<int> centres;
            for (QToolBar *each : row)
                centres << each->geometry().center().x();
            m_centres << centres;
        }
        return true;
    }
    case QEvent::MouseMove:
        if (band != m_dragged)
            return false;
        arrange(rowsWithBandAt(static_cast<QMouseEvent *>(event)->globalPosition().toPoint()));
        return true;
    case QEvent::MouseButtonRelease:
        if (band != m_dragged || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        arrange(rowsWithBandAt(static_cast<QMouseEvent *>(event)->globalPosition().toPoint()));
        m_dragged = nullptr;
        return true;
    default:
        return false;
    }
}

} // namespace pelmora
