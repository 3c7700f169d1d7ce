#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QWidget;

namespace pelmora {

// Routes shortcut keys for the whole application: a key goes first to the
// context menu of the focused widget and of its parents (those that are a
// ContextMenuOwner), then, while no modal
// window is open, to the main menu. A key that matches an item is consumed
// there even when the item is disabled; Qt's own shortcut map never sees it.
class ShortcutRouter : public QObject {
    Q_OBJECT
public:
    static ShortcutRouter &instance(); // installs itself on qApp when first used

    void setMainMenu(QMenuBar *menuBar);

    // Takes over the keys of a context menu's items: from now on they run
    // only when this router delivers them, to the menu of the focused
    // ContextMenuOwner or of one of its parents.
    static void routeContextMenu(QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ShortcutRouter();
    // The item `event`'s key belongs to, for a key sent to `focus`.
    QAction *route(const QKeyEvent &event, QWidget *focus) const;

    QPointer<QMenuBar> m_mainMenu;
};

} // namespace pelmora
