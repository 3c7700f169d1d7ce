#include "richedit/LongScrolling.h"

#include "richedit/RichEdit.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <cmath>

namespace pelmora {

LongScrolling::LongScrolling(RichEdit &editor) : QObject(&editor), m_editor(editor) {}

LongDocumentLayout *LongScrolling::layout()
{
    auto *const current = qobject_cast<LongDocumentLayout *>(m_editor.document()->documentLayout());
    if (current != m_layout) {
        m_layout = current;
        m_pending = 0;
        if (current)
            connect(current, &LongDocumentLayout::anchorMoved, this, &LongScrolling::follow);
    }
    return current;
}

bool LongScrolling::caretShown(QSize viewport, bool whole) const
{
    const QRect shown(QPoint(0, 0), viewport);
    return whole ? shown.contains(m_editor.cursorRect()) : shown.intersects(m_editor.cursorRect());
}

void LongScrolling::setValueKeepingPixels(int value)
{
    QScrollBar *const bar = m_editor.verticalScrollBar();
    const bool wasFollowing = m_following;
    m_following = true;
    bar->setValue(value);
    m_following = wasFollowing;
    if (bar->value() != value)
        m_editor.viewport()->update(); // held at an end: what is shown moves after all
}

void LongScrolling::follow(qreal delta)
{
    m_pending += delta;
    if (m_following || m_resizing > 0)
        return;
    m_following = true;
    QScrollBar *const bar = m_editor.verticalScrollBar();
    // Reporting the size may refine the estimates, and move the anchor again.
    for (int rounds = 0; rounds < 8 && std::abs(m_pending) >= 0.5; ++rounds) {
        const int step = int(std::lround(m_pending));
        m_pending -= step;
        m_layout->reportSizeNow(); // a range that holds the value wanted
        setValueKeepingPixels(bar->value() + step);
    }
    m_following = false;
    // In the middle of a paint, what is painted after this follows the old
    // place: all of it again.
    if (m_editor.viewport()->testAttribute(Qt::WA_WState_InPaintEvent))
        QMetaObject::invokeMethod(m_editor.viewport(), qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void LongScrolling::scrolled(int dy)
{
    if (m_resizing > 0 || !layout())
        return;
    if (m_settling) {
        m_scrolledAgain = true;
        return;
    }
    m_restoredTop = {};
    QScrollBar *const bar = m_editor.verticalScrollBar();
    // A scroll upwards by less than a screen keeps the pixels of what was at
    // the top: that paragraph stays the anchor while what came in above it is
    // shaped. Otherwise the new top is.
    if (dy <= 0 || dy >= m_editor.viewport()->height())
        m_layout->setAnchor(bar->value());
    settle(bar->value() >= bar->maximum() && dy < 0);
}

// Shapes what is shown until nothing moves, then lets the scroll range
// follow; a scroll bar held at the bottom stays there.
void LongScrolling::settle(bool keepBottom)
{
    QScrollBar *const bar = m_editor.verticalScrollBar();
    m_settling = true;
    for (int rounds = 0; rounds < 8; ++rounds) {
        m_scrolledAgain = false;
        for (int tries = 0; tries < 8; ++tries) {
            const int top = bar->value();
            if (!m_layout->shapeBetween(top, top + m_editor.viewport()->height()) && bar->value() == top)
                break;
        }
        m_layout->setAnchor(bar->value());
        m_layout->reportSizeNow(); // a value past the new end scrolls back to it
        if (keepBottom && bar->value() < bar->maximum())
            bar->setValue(bar->maximum());
        if (!m_scrolledAgain)
            break;
    }
    m_settling = false;
}

LongScrolling::Place LongScrolling::beforeResize(const QResizeEvent &event)
{
    Place place;
    if (m_resizing++ > 0 || !layout())
        return place;
    // Resized again with no scroll between: the same line as the last time,
    // not the one that the last wrapping brought to the top.
    place.top = m_restoredTop.position >= 0 ? m_restoredTop : m_layout->spotAt(m_editor.verticalScrollBar()->value());
    place.width = event.oldSize().width();
    place.caretShown = caretShown(event.oldSize(), false);
    return place;
}

void LongScrolling::afterResize(const QResizeEvent &event, const Place &place)
{
    --m_resizing;
    if (m_resizing > 0 || place.width < 0 || place.width == event.size().width() || !layout())
        return;
    // Every paragraph wrapped anew: the line that was at the top goes back
    // there, shaped with what follows it.
    m_pending = 0;
    m_layout->setAnchor(0);
    const qreal top = m_layout->yOf(place.top);
    m_layout->setAnchor(top);
    m_pending = 0;
    m_following = true;
    m_layout->reportSizeNow();
    m_following = false;
    setValueKeepingPixels(int(std::lround(top)));
    m_editor.viewport()->update();
    settle(false);
    m_restoredTop = place.top;
    if (place.caretShown && !caretShown(event.size(), true))
        m_editor.ensureCursorVisible(); // (a scroll: the top is the one shown from now on)

}

// ---- the editor's side ---------------------------------------------------

LongScrolling &RichEdit::longScrolling()
{
    if (!m_longScrolling)
        m_longScrolling = new LongScrolling(*this);
    return *m_longScrolling;
}

void RichEdit::scrollContentsBy(int dx, int dy)
{
    LongScrolling &scrolling = longScrolling();
    if (scrolling.followingAnchor()) {
        if (dx != 0)
            QTextEdit::scrollContentsBy(dx, 0);
        return;
    }
    QTextEdit::scrollContentsBy(dx, dy);
    if (dy != 0)
        scrolling.scrolled(dy);
}

void RichEdit::resizeEvent(QResizeEvent *event)
{
    LongScrolling &scrolling = longScrolling();
    const LongScrolling::Place place = scrolling.beforeResize(*event);
    QTextEdit::resizeEvent(event);
    scrolling.afterResize(*event, place);
}

} // namespace pelmora
