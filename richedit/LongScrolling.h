#pragma once

#include "richedit/LongDocumentLayout.h"

#include <QObject>
#include <QPointer>

class QResizeEvent;

namespace pelmora {

class RichEdit;

// Keeps the view of a long document still while its layout learns the real
// heights of paragraphs it had only estimated. Pixels a scroll moves along
// or leaves in place stay right only if what they show keeps its place in
// the view: the paragraph at the top is the anchor, what is about to be
// shown is shaped before it is painted, and the view follows the anchor
// when paragraphs above it change height. A change of width wraps every
// paragraph anew: the line at the top stays at the top, and a caret that
// was shown stays shown.
class LongScrolling : public QObject {
public:
    explicit LongScrolling(RichEdit &editor);

    // A move of the scroll bar that is the view following its anchor: the
    // pixels are right where they are.
    bool followingAnchor() const { return m_following; }
    // After the view scrolled by `dy` (as QAbstractScrollArea has it): shapes
    // what is now shown and settles the scroll range.
    void scrolled(int dy);

    // Around a resize of the viewport.
    struct Place {
        LongDocumentLayout::TextSpot top;
        int width = -1;
        bool caretShown = false;
    };
    Place beforeResize(const QResizeEvent &event);
    void afterResize(const QResizeEvent &event, const Place &place);

private:
    LongDocumentLayout *layout();
    void follow(qreal delta);
    void setValueKeepingPixels(int value);
    void settle(bool keepBottom);
    bool caretShown(QSize viewport, bool whole) const;

    RichEdit &m_editor;
    QPointer<LongDocumentLayout> m_layout; // the one connected
    qreal m_pending = 0;     // of the anchor's moves, below a pixel
    bool m_following = false;
    bool m_settling = false;
    bool m_scrolledAgain = false; // while settling
    int m_resizing = 0;
    LongDocumentLayout::TextSpot m_restoredTop; // by the last resize, until a scroll
};

} // namespace pelmora
