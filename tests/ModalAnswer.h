#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `answer` on the next modal window to appear, once the call that opens
// it has started the window's own event loop.
inline void whenModal(std::function<void(QWidget *)> answer)
{
    QTimer::singleShot(0, [answer] {
        for (int tries = 0; tries < 300; ++tries) {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                answer(modal);
                return;
            }
            QTest::qWait(10);
        }
    });
}
