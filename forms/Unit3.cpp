#include "forms/Unit3.h"
#include "ui_Unit3.h"

#include "platform/AccessKeys.h"
#include "platform/Guard.h"
#include "richedit/RichEdit.h"

#include <QCloseEvent>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionTitleBar>
#include <QSvgRenderer>

using pelmora::guarded;

namespace {

// The glyph drawn blended one quarter with the highlight colour, the way
// the window's image list draws its pictures.
QImage blendedGlyph(const QString &path, const QColor &highlight, int side)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // SourceAtop keeps the glyph's coverage: transparent pixels stay so.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.setOpacity(0.25);
    painter.fillRect(image.rect(), highlight);
    return image;
}

// What a title bar of `width` pixels shows of `title`: all of it when it fits;
// else, for a path, the end of it, so that the file name shows, and as much
// of the leading folders as there is room for.
QString titleKeepingFileName(const QString &title, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(title) <= width)
        return title;
    const qsizetype slash = qMax(title.lastIndexOf(u'/'), title.lastIndexOf(u'\\'));
    if (slash < 0 || slash == title.size() - 1)
        return metrics.elidedText(title, Qt::ElideMiddle, width);
    const QString name = title.mid(slash + 1);
    const int room = width - metrics.horizontalAdvance(name);
    if (room < metrics.horizontalAdvance(QStringLiteral("\u2026/")))
        return metrics.elidedText(name, Qt::ElideLeft, width);
    return metrics.elidedText(title.left(slash + 1), Qt::ElideRight, room) + name;
}

// Qt's title bar cuts a title at its end, which on a narrow minimized window
// leaves documents of one folder looking alike. The window keeps its whole
// title (screen readers name it by that); only what is drawn is shortened.
class MinimizedTitleStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *titleBar = qstyleoption_cast<const QStyleOptionTitleBar *>(option);
        if (control == CC_TitleBar && titleBar && widget && widget->isMinimized()) {
            QStyleOptionTitleBar shortened(*titleBar);
            // Measured as styles draw it: bold, and shortened again at its
            // end where it does not fit.
            QFont bold = widget->font();
            bold.setBold(true);
            const int width = subControlRect(CC_TitleBar, titleBar, SC_TitleBarLabel, widget).width() - 4;
            shortened.text = titleKeepingFileName(widget->windowTitle(), QFontMetrics(bold), width);
            QProxyStyle::drawComplexControl(control, &shortened, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

// A minimized document is not the one the commands act on: as in MDI frames
// on Windows, the most recently active document still shown takes its place.
// Qt makes a window it minimizes the active one, whether it was or not, so
// the one active before it comes back in that case too. With every document
// minimized the last one stays active.
void activateNextShown(QMdiArea *area, QMdiSubWindow *minimized)
{
    const QList<QMdiSubWindow *> history = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        QMdiSubWindow *window = *it;
        if (window != minimized && window->isVisible() && !window->isMinimized()) {
            area->setActiveSubWindow(window);
            return;
        }
    }
}

} // namespace

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::TForm3>())
{
    m_ui->setupUi(this);
    m_designedSize = size();
    loadImageList();

    m_ui->RichEdit1->setPopupMenu(m_ui->PopupMenu1);
    pelmora::assignAccessKeys(m_ui->PopupMenu1);

    connect(m_ui->ApagarTudo1, &QAction::triggered, this, guarded(this, &TForm3::ApagarTudo1Click));
    connect(m_ui->Recortar1, &QAction::triggered, this, guarded(this, &TForm3::Recortar1Click));
    connect(m_ui->Copiar1, &QAction::triggered, this, guarded(this, &TForm3::Copiar1Click));
    connect(m_ui->Colar1, &QAction::triggered, this, guarded(this, &TForm3::Colar1Click));
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &TForm3::BitBtn1Click));
}

TForm3::~TForm3() = default;

QMdiSubWindow *TForm3::addTo(QMdiArea *area, TForm3 *form, std::optional<QPoint> previous)
{
    QMdiSubWindow *window = area->addSubWindow(form);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(form->windowTitle());
    window->installEventFilter(form);
    auto *titleStyle = new MinimizedTitleStyle;
    titleStyle->setParent(window);
    window->setStyle(titleStyle);
    QObject::connect(window, &QMdiSubWindow::windowStateChanged, area,
                     [area, window](Qt::WindowStates before, Qt::WindowStates now) {
                         if (!(before & Qt::WindowMinimized) && (now & Qt::WindowMinimized))
                             activateNextShown(area, window);
                     });
    // Sized and placed here, so that the area neither shrinks the window to
    // the room it has before the frame is maximized nor stacks it exactly
    // over another.
    window->resize(window->sizeHint());
    window->move(0, 0);
    window->show();
    if (previous) {
        const int step = form->mapTo(window, QPoint()).y(); // title bar and border
        const QPoint place = *previous + QPoint(step, step);
        // Where the step leaves the area the cascade starts again at the
        // top-left, unless the window before is there: one exactly over
        // another would hide it. The area may be small only for now, while
        // the window manager has yet to maximize the frame.
        if (area->viewport()->rect().contains(QRect(place, window->size())) || *previous == QPoint(0, 0))
            window->move(place);
    }
    return window;
}

QString TForm3::caption() const
{
    return windowTitle();
}

void TForm3::setCaption(const QString &caption)
{
    m_captionFile.reset();
    setWindowTitle(caption);
    if (auto *window = qobject_cast<QMdiSubWindow *>(parentWidget()))
        window->setWindowTitle(caption);
}

void TForm3::setCaptionFile(const pelmora::FilePath &path)
{
    setCaption(path.shown);
    m_captionFile = path;
}

pelmora::FilePath TForm3::captionFile() const
{
    return m_captionFile ? *m_captionFile : pelmora::FilePath(caption());
}

pelmora::RichEdit *TForm3::richEdit() const
{
    return m_ui->RichEdit1;
}

QSize TForm3::sizeHint() const
{
    return m_designedSize;
}

void TForm3::ApagarTudo1Click()
{
    m_ui->RichEdit1->Clear();
}

void TForm3::Recortar1Click()
{
    m_ui->RichEdit1->CutToClipboard();
}

void TForm3::Copiar1Click()
{
    m_ui->RichEdit1->CopyToClipboard();
}

void TForm3::Colar1Click()
{
    m_ui->RichEdit1->PasteFromClipboard();
}

void TForm3::BitBtn1Click()
{
    m_ui->RichEdit1->PasteFromClipboard();
}

bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    // The close box of our sub-window minimizes it instead.
    if (event->type() == QEvent::Close && watched == parentWidget()) {
        event->ignore();
        static_cast<QWidget *>(watched)->showMinimized();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm3::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_ui && m_ui->Colar1)
        loadImageList();
    QWidget::changeEvent(event);
}

void TForm3::loadImageList()
{
    const QColor highlight = palette().color(QPalette::Highlight);
    const std::pair<QAction *, QString> glyphs[] = {
        {m_ui->ApagarTudo1, QStringLiteral(":/glyphs/cross-circle.svg")},
        {m_ui->Recortar1, QStringLiteral(":/glyphs/scissors.svg")},
        {m_ui->Copiar1, QStringLiteral(":/glyphs/two-pages.svg")},
        {m_ui->Colar1, QStringLiteral(":/glyphs/clipboard-page.svg")},
    };
    for (const auto &[action, path] : glyphs) {
        QIcon icon;
        for (int side : {16, 32}) {
            const QImage image = blendedGlyph(path, highlight, side);
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
        action->setIcon(icon);
    }
}
