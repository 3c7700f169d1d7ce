#include "forms/Unit1.h"
#include "ui_Unit1.h"

#include "forms/Forms.h"
#include "platform/Guard.h"
#include "platform/JpegImage.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

TForm1::TForm1(QWidget *parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::TForm1>())
{
    m_ui->setupUi(this);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black); // the desktop's colour shows past the picture
    setPalette(colours);

    // Drawn at its natural size from the top-left corner: the picture is one
    // pixel narrower and one taller than the window.
    const pelmora::JpegResult picture = pelmora::loadJpeg(QStringLiteral(":/pictures/splash.jpg"));
    if (picture)
        m_ui->Image1->setPixmap(QPixmap::fromImage(picture.image));

    // The timer runs from creation, not from showing.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, pelmora::guarded(this, &TForm1::Timer1Timer));
    Timer1->start();
}

TForm1::~TForm1() = default;

void TForm1::Timer1Timer()
{
    close();
}

int TForm1::exec()
{
    // Like QDialog::exec(), but a tick that comes while the window is still
    // being shown (Qt may deliver timers then) closes it too.
    setWindowModality(Qt::ApplicationModal);
    setResult(0);
    QEventLoop loop;
    m_loop = &loop;
    show();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    return result();
}

void TForm1::done(int result)
{
    QDialog::done(result);
    if (m_loop)
        m_loop->quit();
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    event->accept(); // not QDialog's: Escape would close it
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A close asked for from outside (the window manager) is refused.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm1::showEvent(QShowEvent *event)
{
    centerOnDesktop(this);
    QDialog::showEvent(event);
}
