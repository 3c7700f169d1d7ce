#pragma once

#include <QString>
#include <exception>
#include <utility>

class QWidget;

namespace pelmora {

// The text the error box shows: the message with a full stop appended unless
// its last character's code is 46 ('.') or lower.
QString errorBoxText(const QString &message);

// The default error box: application title, error icon, one OK button.
void showErrorBox(const QString &message);

// Runs one event handler; an exception it raises ends the handler and is
// shown in the error box instead of reaching Qt's event loop.
template <typename Handler>
void runGuarded(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &error) {
        showErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
}

// Wraps a handler for connect(): guarded(this, &TForm2::Abrir1Click).
template <typename Object, typename Method>
auto guarded(Object *object, Method method)
{
    return [object, method] { runGuarded([&] { (object->*method)(); }); };
}

template <typename Handler>
auto guarded(Handler handler)
{
    return [handler] { runGuarded(handler); };
}

} // namespace pelmora
