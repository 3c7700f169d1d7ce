#pragma once

// Helpers the GUI suites share: answering modal windows, selecting text and
// running a tool.

#include "richedit/RichEdit.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `answer` on the next modal window to appear, once the call that opens
// it has started the window's own event loop. A window that never comes
// runs `missing`, which by default ends the test run at once with a message,
// rather than leaving a later modal window to hang the suite.
inline void whenModal(std::function<void(QWidget *)> answer, int timeoutMs = 3000,
                      std::function<void()> missing = {})
{
    QTimer::singleShot(0, [answer, timeoutMs, missing] {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                answer(modal);
                return;
            }
            QTest::qWait(10);
        }
        if (missing)
            missing();
        else
            qFatal("whenModal: no modal window appeared within %d ms", timeoutMs);
    });
}

// What the modal windows were, and what the test did with them.
struct ModalLog {
    QStringList seen; // class names of the modal windows answered
    QString text;     // a message box's text
};

// Answers every modal window that opens with `answer`, for as long as it
// lives. Each answer runs once the window's own event loop is running.
class ModalAnswerer : public QObject {
public:
    using Answer = std::function<void(QWidget *)>;
    explicit ModalAnswerer(Answer answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == m_last)
                return;
            m_last = modal;
            // The shared dialogs come back as the same window: answer them
            // again once this showing has ended.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                QObject::connect(dialog, &QDialog::finished, this, [this] { m_last = nullptr; },
                                 Qt::SingleShotConnection);
            log.seen << QString::fromLatin1(modal->metaObject()->className());
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                log.text = box->text();
            m_answer(modal);
        });
        m_timer.start();
    }
    ModalLog log;

private:
    Answer m_answer;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

// Selects from `anchor` to `position` in the editor.
inline void select(pelmora::RichEdit &editor, int anchor, int position)
{
    QTextCursor cursor(editor.document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

// What `program` printed on its standard output, waiting up to a minute.
inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Fills a file dialog's name field and presses its accept button.
inline void acceptFile(QWidget *modal, const QString &name)
{
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    QVERIFY(dialog);
    auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameEdit);
    nameEdit->setText(name);
    static_cast<QDialog *>(dialog)->accept();
}
