#include "platform/Guard.h"

#include "platform/Application.h"

#include <QApplication>
#include <QMessageBox>

namespace pelmora {

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > '.')
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, errorBoxText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    // A message may quote a path or markup ("<stdin>"): never read it as HTML.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace pelmora
