#include "platform/ShortcutRouter.h"

#include "platform/ContextMenuOwner.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

namespace pelmora {

namespace {

// Marks the actions whose keys this router delivers, so that a shortcut
// event from Qt's own map cannot trigger them a second time.
constexpr char RoutedProperty[] = "pelmoraRoutedShortcut";

// Our actions keep their shortcut (the menu shows its text), but in a
// context no widget ever matches: the filter below delivers the key.
void takeOverShortcuts(const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setProperty(RoutedProperty, true);
        if (QMenu *submenu = action->menu())
            takeOverShortcuts(submenu->actions());
    }
}

QAction *findShortcut(const QList<QAction *> &actions, const QKeySequence &key)
{
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        for (const QKeySequence &shortcut : action->shortcuts()) {
            if (shortcut == key)
                return action;
        }
        if (QMenu *submenu = action->menu()) {
            if (QAction *found = findShortcut(submenu->actions(), key))
                return found;
        }
    }
    return nullptr;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

} // namespace

ShortcutRouter::ShortcutRouter() = default;

ShortcutRouter &ShortcutRouter::instance()
{
    static QPointer<ShortcutRouter> router;
    if (!router) {
        Q_ASSERT(qApp);
        router = new ShortcutRouter;
        router->setParent(qApp); // goes with the application
        qApp->installEventFilter(router);
    }
    return *router;
}

void ShortcutRouter::setMainMenu(QMenuBar *menuBar)
{
    m_mainMenu = menuBar;
    if (menuBar)
        takeOverShortcuts(menuBar->actions());
}

void ShortcutRouter::routeContextMenu(QMenu *menu)
{
    instance(); // the filter must be in place for the menu's keys
    if (menu)
        takeOverShortcuts(menu->actions());
}

bool ShortcutRouter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        break;
    case QEvent::Shortcut:
        // Only reachable if a routed action's context was widened again:
        // route() alone decides when those keys run (never under a modal
        // window or an open popup).
        return watched->property(RoutedProperty).toBool();
    default:
        return false;
    }
    if (!watched->isWidgetType())
        return false; // the window forwards the key to its focus widget

    auto *keyEvent = static_cast<QKeyEvent *>(event);
    QAction *action = route(*keyEvent, static_cast<QWidget *>(watched));
    if (!action)
        return false;

    keyEvent->accept();
    if (event->type() == QEvent::KeyPress && action->isEnabled())
        action->trigger();
    return true;
}

QAction *ShortcutRouter::route(const QKeyEvent &event, QWidget *focus) const
{
    if (isModifierKey(event.key()))
        return nullptr;
    // An open popup (a menu, a combo box list) handles its own keys.
    if (QApplication::activePopupWidget())
        return nullptr;

    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeySequence key(QKeyCombination(modifiers, Qt::Key(event.key())));
    // The keypad's keys count as the main keyboard's (Del on the keypad is Del),
    // unless an item asks for the keypad key itself.
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    const QKeySequence keypadKey(QKeyCombination(modifiers | Qt::KeypadModifier, Qt::Key(event.key())));

    auto find = [&](const QList<QAction *> &actions) -> QAction * {
        if (keypad) {
            if (QAction *action = findShortcut(actions, keypadKey))
                return action;
        }
        return findShortcut(actions, key);
    };

    for (const QWidget *widget = focus; widget; widget = widget->parentWidget()) {
        const auto *owner = dynamic_cast<const ContextMenuOwner *>(widget);
        if (const QMenu *menu = owner ? owner->contextMenu() : nullptr) {
            if (QAction *action = find(menu->actions()))
                return action;
        }
    }

    if (!m_mainMenu || QApplication::activeModalWidget() || QGuiApplication::modalWindow())
        return nullptr;
    return find(m_mainMenu->actions());
}

} // namespace pelmora
