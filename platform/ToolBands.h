#pragma once

#include <QList>
#include <QObject>
#include <QPoint>

class QMainWindow;
class QToolBar;

namespace pelmora {

// Lets the user rearrange the movable toolbars of a main window's top area by
// dragging them by their handles, like the bands of a control bar: a band
// dropped beside others takes its place among them, a band dropped below the
// last row starts a new row, and every band keeps its natural width, so all
// of its buttons stay visible while the row has room. (Qt's own sideways
// move only widens or squeezes the neighbouring bars, hiding their buttons
// behind an extension arrow.)
class ToolBands : public QObject {
public:
    explicit ToolBands(QMainWindow *window);

    using Rows = QList<QList<QToolBar *>>;
    // The bands of the top area, row by row, each row from left to right.
    Rows rows() const;
    // Lays the bands out in `rows`, each at its natural width.
    void arrange(const Rows &rows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool onHandle(QToolBar *band, QPoint pos) const;
    Rows rowsWithBandAt(QPoint globalPos) const;

    QMainWindow *m_window;
    QToolBar *m_dragged = nullptr;
    QPoint m_grip;     // where the band was gripped, in its own coordinates
    Rows m_startRows;  // the arrangement when the drag began
    QList<int> m_rowBottoms;
    QList<QList<int>> m_centres; // each band's centre x when the drag began
};

} // namespace pelmora
