/*
 * Checks what appears when a handler throws: a critical message box with the exception's text,
 * after which the program goes on. The box is modal and holds up its caller, so a zero timer armed
 * beforehand looks at it from within its event loop, copies what it shows and closes it; the
 * checks then run on the copy. The look must be armed before the handler runs, or nothing would
 * close the box.
 */
#include "platform/Application.h"
#include "platform/Guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// What the error box showed, read while it is open.
struct SeenBox {
    // Stays false when no message box was found, which tells "no box" from a box without text.
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
};

// Arms a look at the next modal box; the box is closed with its OK button.
void inspectNextBox(SeenBox &seen)
{
    // The shot fires once an event loop runs, normally the one the modal box starts. It writes
    // through a reference, so the caller's SeenBox must live until then.
    QTimer::singleShot(0, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Null means either no modal widget or one of another type. The latter is closed, so that
        // the test fails on seen.shown instead of hanging.
        if (!box) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        // All is read before the click, because closing the box hands control back to the code
        // that opened it.
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        for (QAbstractButton *button : box->buttons())
            seen.buttons << box->standardButton(button);
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    });
}

class Thrower : public QObject {
    Q_OBJECT
public:
    int reached = 0;
    void failingHandler()
    {
        // Counted before the throw, since nothing after it runs.
        ++reached;
        throw std::runtime_error("Failed to Load Stream");
    }
signals:
    void fired();
};

} // namespace

// The data table stores the handler column through Qt's meta-type system.
Q_DECLARE_METATYPE(std::function<void()>)

class TestGuard : public QObject {
    Q_OBJECT

private slots:
    void errorBoxText_data();
    void errorBoxText();
    void failingHandlerShowsBox_data();
    void failingHandlerShowsBox();
    void connectedHandlerFailsAndProgramContinues();
};

// The rows fix the rule from both sides of its border: '.' (46) is left alone, '/' (47) gets a
// full stop. It goes by character code and not by sentence marks, so "Why?" (63) becomes "Why?.".
void TestGuard::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ends in a letter: full stop added") << u"Failed to Save Stream"_s << u"Failed to Save Stream."_s;
    QTest::newRow("ends in an accented letter: full stop added") << u"Não foi possível abrir ação"_s
                                                               << u"Não foi possível abrir ação."_s;
    QTest::newRow("ends in a digit (48..57): full stop added") << u"Error 42"_s << u"Error 42."_s;
    QTest::newRow("ends in '/' (47): full stop added") << u"Cannot open /tmp/"_s << u"Cannot open /tmp/."_s;
    QTest::newRow("ends in '?' (63): full stop added") << u"Why?"_s << u"Why?."_s;
    QTest::newRow("ends in '.' (46): unchanged") << u"Printer selected is not valid."_s
                                                 << u"Printer selected is not valid."_s;
    QTest::newRow("ends in '-' (45): unchanged") << u"range 1-"_s << u"range 1-"_s;
    QTest::newRow("ends in ',' (44): unchanged") << u"a, b,"_s << u"a, b,"_s;
    QTest::newRow("ends in ')' (41): unchanged") << u"Access denied (5)"_s << u"Access denied (5)"_s;
    QTest::newRow("ends in '!' (33): unchanged") << u"Stop!"_s << u"Stop!"_s;
    QTest::newRow("ends in a space (32): unchanged") << u"trailing "_s << u"trailing "_s;
    QTest::newRow("ends in a line break (10): unchanged") << u"two\nlines\n"_s << u"two\nlines\n"_s;
    QTest::newRow("empty message: stays empty") << QString() << QString();
}

void TestGuard::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(pelmora::errorBoxText(message), shown);
}

void TestGuard::failingHandlerShowsBox_data()
{
    QTest::addColumn<std::function<void()>>("handler");
    QTest::addColumn<QString>("text");

    QTest::newRow("runtime error: its message and a full stop")
        << std::function<void()>([] { throw std::runtime_error("Failed to Load Stream"); })
        << u"Failed to Load Stream."_s;
    QTest::newRow("UTF-8 message") << std::function<void()>([] { throw std::runtime_error("Não abriu"); })
                                   << u"Não abriu."_s;
    QTest::newRow("markup in the message is shown as written")
        << std::function<void()>([] { throw std::runtime_error("Cannot open <b>x</b>"); })
        << u"Cannot open <b>x</b>."_s;
    // An int has no what(), so a fixed text has to stand in for the message.
    QTest::newRow("not a std::exception") << std::function<void()>([] { throw 42; }) << u"Unknown error."_s;
}

void TestGuard::failingHandlerShowsBox()
{
    QFETCH(std::function<void()>, handler);
    QFETCH(QString, text);

    SeenBox seen;
    inspectNextBox(seen);
    pelmora::runGuarded(handler);

    QVERIFY(seen.shown);
    // The title begins with a space. Comparing with both the literal and the constant notices a
    // change in either.
    QCOMPARE(seen.title, u" Torvane Office Pelmora 2010"_s);
    QCOMPARE(seen.title, pelmora::ApplicationTitle);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(!QApplication::activeModalWidget());
}

void TestGuard::connectedHandlerFailsAndProgramContinues()
{
    Thrower thrower;
    connect(&thrower, &Thrower::fired, &thrower, pelmora::guarded(&thrower, &Thrower::failingHandler));
    int later = 0;
    // Qt calls the slots of a signal in the order they were connected, so this one counts only if
    // the exception did not escape from the handler before it.
    connect(&thrower, &Thrower::fired, &thrower, [&later] { ++later; });

    // A handler that succeeds shows nothing.
    bool ran = false;
    SeenBox none;
    inspectNextBox(none); // closes a wrong box instead of hanging
    pelmora::runGuarded([&ran] { ran = true; });
    // No box opened a loop here, so the pending look is used up now. Left over, it could close the
    // first round's box in place of that round's own look.
    QCoreApplication::processEvents();
    QVERIFY(ran);
    QVERIFY(!none.shown);

    // The second round shows that the connection survives a failure: both counters go to 1, then
    // 2.
    for (int round = 1; round <= 2; ++round) {
        SeenBox seen;
        inspectNextBox(seen);
        emit thrower.fired();
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, u"Failed to Load Stream."_s);
        QCOMPARE(thrower.reached, round);
        QCOMPARE(later, round); // the rest of the program still runs
    }
}

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
