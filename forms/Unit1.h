#pragma once

#include <QDialog>
#include <memory>

namespace Ui { class TForm1; }
class QEventLoop;
class QTimer;

// The splash window: the brand picture, closed by its timer's first tick.
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 &ui() { return *m_ui; }
    QTimer *Timer1 = nullptr;

    void Timer1Timer();

    // Shows the splash modally until its timer closes it.
    int exec() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    // The splash ignores input: only its timer closes it.
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::TForm1> m_ui;
    QEventLoop *m_loop = nullptr;
};
