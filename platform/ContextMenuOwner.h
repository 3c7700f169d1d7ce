#pragma once

class QMenu;

namespace pelmora {

// A widget with a context menu of its own. The shortcut router offers the
// menu the keys pressed while the widget or one of its children has the
// focus, before the main menu; the widget shows the menu on a right click.
class ContextMenuOwner {
public:
    virtual QMenu *contextMenu() const = 0;

protected:
    ~ContextMenuOwner() = default;
};

} // namespace pelmora
