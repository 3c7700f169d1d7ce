#include "forms/Unit2.h"
#include "ui_Unit2.h"

#include "forms/Forms.h"
#include "forms/Unit1.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "platform/AccessKeys.h"
#include "platform/Guard.h"
#include "platform/JpegImage.h"
#include "platform/MenuBarStyle.h"
#include "platform/ShortcutRouter.h"
#include "platform/ToolBands.h"
#include "richedit/DocumentLoad.h"
#include "richedit/PrintJob.h"
#include "richedit/RichEdit.h"

#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

using pelmora::guarded;

namespace {

// WCAG's contrast ratio of two colours.
double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](float channel) {
            return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Readable text: 4.5:1 (WCAG AA), with a little to spare for the band's
// gradient and for smoothed edges.
constexpr double ReadableContrast = 4.8;

// `colour` as light as it must be, keeping its hue, to stand out from
// `background`.
QColor lightenedFor(const QColor &colour, const QColor &background)
{
    const QColor hsl = colour.toHsl();
    for (int lightness = hsl.lightness(); lightness < 255; lightness += 3) {
        const QColor candidate = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
        if (contrastRatio(candidate, background) >= ReadableContrast)
            return candidate.toRgb();
    }
    return QColor(Qt::white);
}

// A glyph's SVG with each fill and stroke colour given by `recolour`
// (whether it is a stroke, and the colour), drawn at the toolbars' sizes.
QIcon recolouredGlyph(const QString &path, const std::function<QColor(bool, const QColor &)> &recolour)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QIcon(path);
    QString svg = QString::fromUtf8(file.readAll());
    static const QRegularExpression painted(QStringLiteral("\\b(fill|stroke)=\"(#[0-9a-fA-F]{6})\""));
    QString result;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &match : painted.globalMatch(svg)) {
        const bool stroke = match.captured(1) == QLatin1String("stroke");
        result += QStringView(svg).sliced(last, match.capturedStart() - last);
        result += QStringLiteral("%1=\"%2\"").arg(match.captured(1), recolour(stroke, QColor(match.captured(2))).name());
        last = match.capturedEnd();
    }
    result += QStringView(svg).sliced(last);
    QSvgRenderer renderer(result.toUtf8());
    if (!renderer.isValid())
        return QIcon(path);
    QIcon icon;
    for (const int side : {16, 24, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TForm2::TForm2(QWidget *parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::TForm2>())
{
    m_ui->setupUi(this);
    // Qt's MDI adds the maximized document's name to the frame's title; the
    // caption itself never changes.
    m_caption = windowTitle();
    nameSeparators();
    buildStatusBar();
    loadBanner();
    applyBandColours();

    // Toolbar buttons show neither captions nor tool tips; their text is
    // still there for screen readers. The "F+"/"F-" bar shows captions.
    for (QToolBar *bar : findChildren<QToolBar *>()) {
        for (QToolButton *button : bar->findChildren<QToolButton *>())
            button->installEventFilter(this);
    }
    for (QAction *action : {m_ui->ToolButton14, m_ui->ToolButton18}) {
        if (QWidget *button = m_ui->ToolBar5->widgetForAction(action))
            button->setFixedSize(21, 21);
    }
    m_ui->Label8->installEventFilter(this);

    // "Barra de Ferrmantas" lists the bars as shown; choosing an item
    // changes nothing, so it stays checked.
    for (QAction *item : {m_ui->Arquivo2, m_ui->Fonte1, m_ui->Alinhamento1})
        connect(item, &QAction::toggled, item, [item] { item->setChecked(true); });

    // Menu-bar entries show their picture beside their caption.
    auto *menuBarStyle = new pelmora::MenuBarStyle;
    menuBarStyle->setParent(m_ui->MainMenu1);
    m_ui->MainMenu1->setStyle(menuBarStyle);

    new pelmora::ToolBands(this);

    pelmora::ShortcutRouter::instance().setMainMenu(m_ui->MainMenu1);
    pelmora::assignAccessKeys(m_ui->MainMenu1);
    connectHandlers();
}

TForm2::~TForm2()
{
    // A print still running stops before the documents go.
    if (m_printJob)
        qApp->removeEventFilter(this);
    m_printJob.reset();
}

// The bands' light gradient, drawn from the palette when it is dark so that
// the captions in the theme's text colour stay readable.
void TForm2::applyBandColours()
{
    const QColor window = palette().color(QPalette::Window);
    const bool dark = window.lightness() < 128;
    const QString top = dark ? window.lighter(150).name() : QStringLiteral("#ffffff");
    const QString bottom = dark ? window.name() : QStringLiteral("#d8dde6");
    const QString sheet = QStringLiteral("QToolBar { border: none; spacing: 1px; background: qlineargradient(x1:0, y1:0, "
                                         "x2:0, y2:1, stop:0 %1, stop:1 %2); } QToolBar::separator { width: 8px; }")
                              .arg(top, bottom);
    for (QToolBar *bar : findChildren<QToolBar *>()) {
        if (bar->styleSheet() != sheet)
            bar->setStyleSheet(sheet);
    }
    applyGlyphColours(dark, dark ? window.lighter(150) : QColor());
}

// The toolbars' glyphs are drawn for a light band. On a dark one the
// letters and alignment lines take the palette's button text colour, and
// the pictures keep their colours but for their dark outlines, which are
// lightened (same hue) until they stand out from the band's lighter end.
void TForm2::applyGlyphColours(bool dark, const QColor &band)
{
    if (m_darkGlyphs == dark && (!dark || m_glyphBand == band))
        return;
    m_darkGlyphs = dark;
    m_glyphBand = band;
    const std::pair<QAction *, const char *> letters[] = {
        {m_ui->ToolButton15, "bold"},       {m_ui->ToolButton16, "italic"},      {m_ui->ToolButton17, "underline"},
        {m_ui->ToolButton11, "align-left"}, {m_ui->ToolButton12, "align-right"}, {m_ui->ToolButton13, "align-center"},
    };
    const std::pair<QAction *, const char *> pictures[] = {
        {m_ui->ToolButton1, "blank-page"}, {m_ui->ToolButton2, "open-folder"},    {m_ui->ToolButton4, "diskette"},
        {m_ui->ToolButton5, "diskette-pencil"}, {m_ui->ToolButton19, "printer"}, {m_ui->ToolButton6, "red-cross"},
        {m_ui->ToolButton8, "scissors"},   {m_ui->ToolButton9, "two-pages"},      {m_ui->ToolButton10, "clipboard-page"},
    };
    const auto glyphPath = [](const char *name) { return QStringLiteral(":/glyphs/%1.svg").arg(QLatin1String(name)); };
    QColor text = palette().color(QPalette::ButtonText);
    if (contrastRatio(text, band) < ReadableContrast)
        text = lightenedFor(text, band);
    for (const auto &[action, name] : letters) {
        action->setIcon(dark ? recolouredGlyph(glyphPath(name), [&](bool, const QColor &) { return text; })
                             : QIcon(glyphPath(name)));
    }
    // An outline is a stroke darker than mid-grey.
    const auto outline = [&](bool stroke, const QColor &colour) {
        return stroke && colour.lightness() < 128 && contrastRatio(colour, band) < ReadableContrast
            ? lightenedFor(colour, band)
            : colour;
    };
    for (const auto &[action, name] : pictures)
        action->setIcon(dark ? recolouredGlyph(glyphPath(name), outline) : QIcon(glyphPath(name)));
}

void TForm2::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyBandColours();
    QMainWindow::changeEvent(event);
}

QMdiArea *TForm2::documentArea() const
{
    return m_ui->MdiArea;
}

void TForm2::nameSeparators()
{
    // Separators are declared as named actions so that every item of the
    // menus and toolbars keeps its component name.
    static const char *const names[] = {"N1", "N2", "N3", "N4", "N5", "N6", "N7",
                                        "N8", "N9", "N10", "ToolButton3", "ToolButton7"};
    for (const char *name : names) {
        auto *action = findChild<QAction *>(QLatin1String(name));
        if (!action)
            continue;
        action->setSeparator(true);
        // A toolbar made its button for the action before it became a
        // separator: put it in again so the bar draws a separator instead.
        for (QToolBar *bar : findChildren<QToolBar *>()) {
            const QList<QAction *> actions = bar->actions();
            const qsizetype index = actions.indexOf(action);
            if (index < 0)
                continue;
            QWidget *button = bar->widgetForAction(action);
            bar->removeAction(action);
            delete button; // the bar only schedules it for deletion, and screen readers would find it until then
            bar->insertAction(actions.value(index + 1), action);
        }
    }
}

void TForm2::buildStatusBar()
{
    // Six fixed, empty panels; nothing ever writes to them. A file being
    // opened shows over them.
    for (int i = 0; i < 6; ++i) {
        auto *panel = new QLabel(m_ui->StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panel->setFixedWidth(50);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        m_ui->StatusBar1->addWidget(panel);
    }
    m_ui->StatusBar1->setSizeGripEnabled(false);
}

void TForm2::loadBanner()
{
    const pelmora::JpegResult banner = pelmora::loadJpeg(QStringLiteral(":/pictures/banner.jpg"));
    if (banner)
        m_ui->Image1->setPixmap(QPixmap::fromImage(banner.image));
}

void TForm2::connectHandlers()
{
    const std::pair<QAction *, void (TForm2::*)()> handlers[] = {
        {m_ui->Abrir1, &TForm2::Abrir1Click},
        {m_ui->AbrirComo1, &TForm2::AbrirComo1Click},
        {m_ui->ToolButton2, &TForm2::ToolButton2Click},
        {m_ui->Salvar1, &TForm2::Salvar1Click},
        {m_ui->SalvarComo1, &TForm2::SalvarComo1Click},
        {m_ui->ToolButton4, &TForm2::ToolButton4Click},
        {m_ui->ToolButton5, &TForm2::ToolButton5Click},
        {m_ui->Imprimir1, &TForm2::Imprimir1Click},
        {m_ui->ToolButton19, &TForm2::ToolButton19Click},
        {m_ui->Copiar1, &TForm2::Copiar1Click},
        {m_ui->ToolButton9, &TForm2::ToolButton9Click},
        {m_ui->Recortar1, &TForm2::Recortar1Click},
        {m_ui->ToolButton8, &TForm2::ToolButton8Click},
        {m_ui->Colar1, &TForm2::Colar1Click},
        {m_ui->ToolButton10, &TForm2::ToolButton10Click},
        {m_ui->ToolButton6, &TForm2::ToolButton6Click},
        {m_ui->amanho1, &TForm2::amanho1Click},
        {m_ui->Negrito1, &TForm2::Negrito1Click},
        {m_ui->Italico1, &TForm2::Italico1Click},
        {m_ui->Sublinhado1, &TForm2::Sublinhado1Click},
        {m_ui->Fonte3, &TForm2::Fonte3Click},
        {m_ui->ToolButton15, &TForm2::ToolButton15Click},
        {m_ui->ToolButton16, &TForm2::ToolButton16Click},
        {m_ui->ToolButton17, &TForm2::ToolButton17Click},
        {m_ui->ToolButton11, &TForm2::ToolButton11Click},
        {m_ui->ToolButton12, &TForm2::ToolButton12Click},
        {m_ui->ToolButton13, &TForm2::ToolButton13Click},
        {m_ui->ToolButton14, &TForm2::ToolButton14Click},
        {m_ui->ToolButton18, &TForm2::ToolButton18Click},
        {m_ui->QuebraLinha1, &TForm2::QuebraLinha1Click},
        {m_ui->Sobre1, &TForm2::Sobre1Click},
        {m_ui->Sair1, &TForm2::Sair1Click},
        {m_ui->ToolButton1, &TForm2::ToolButton1Click},
        {m_ui->ArquivodeTextoPelmora1, &TForm2::ArquivodeTextoPelmora1Click},
        {m_ui->Listas1, &TForm2::Listas1Click},
    };
    for (const auto &[action, handler] : handlers)
        connect(action, &QAction::triggered, this, guarded(this, handler));
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    // Escape stops a print unless it closes a menu or a dialog first.
    if (m_printJob && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && !QApplication::activePopupWidget() && !QApplication::activeModalWidget()) {
        m_printJob->cancel();
        return true;
    }
    if (event->type() == QEvent::ToolTip && qobject_cast<QToolButton *>(watched))
        return true;
    if (watched == m_ui->Label8 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        pelmora::runGuarded([this] { Label8Click(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm2::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program at once, unsaved text and all.
    event->accept();
    QCoreApplication::quit();
}

void TForm2::showEvent(QShowEvent *event)
{
    // Runs before the window reaches the screen, so the splash comes first.
    if (!m_shown) {
        m_shown = true;
        pelmora::runGuarded([this] { FormShow(); });
    }
    QMainWindow::showEvent(event);
}

void TForm2::FormShow()
{
    if (Form1) {
        m_splashShowing = true;
        Form1->exec();
        m_splashShowing = false;
    }
    if (!m_startupFiles.isEmpty()) {
        // One turn later, when the frame is on the screen to own error boxes.
        QTimer::singleShot(0, this, [this] { openFiles(std::exchange(m_startupFiles, {})); });
        return;
    }
    if (Form4)
        Form4->showChooser();
}

void TForm2::takeFilesFromAnotherStart(const QList<pelmora::FilePath> &paths)
{
    if (m_splashShowing) {
        m_startupFiles += paths;
        return;
    }
    openFiles(paths);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm2::ToolButton1Click() { Form4->showChooser(); }
void TForm2::ArquivodeTextoPelmora1Click() { Form4->showChooser(); }
void TForm2::Label8Click() { Form4->showChooser(); }
void TForm2::Listas1Click() { Form5->showList(); }

void TForm2::addDocument(TForm3 *document)
{
    m_lastPlace = TForm3::addTo(m_ui->MdiArea, document, m_lastPlace)->pos();
    pelmora::RichEdit *editor = document->richEdit();
    connect(editor, &pelmora::RichEdit::loadProgress, this, &TForm2::showLoadProgress, Qt::UniqueConnection);
    connect(editor, &pelmora::RichEdit::loadEnded, this, &TForm2::clearProgress, Qt::UniqueConnection);
    connect(editor, &pelmora::RichEdit::saveProgress, this, &TForm2::showSaveProgress, Qt::UniqueConnection);
    connect(editor, &pelmora::RichEdit::saveEnded, this, &TForm2::clearProgress, Qt::UniqueConnection);
}

void TForm2::showLoadProgress(const QString &path, int percent)
{
    m_ui->StatusBar1->showMessage(QStringLiteral("Abrindo %1… %2%").arg(QFileInfo(path).fileName()).arg(percent));
}

void TForm2::showSaveProgress(const QString &path, int percent)
{
    m_ui->StatusBar1->showMessage(QStringLiteral("Salvando %1… %2%").arg(QFileInfo(path).fileName()).arg(percent));
}

void TForm2::clearProgress()
{
    // Another load or save still running shows itself again at its next
    // report.
    m_ui->StatusBar1->clearMessage();
}

TForm3 *TForm2::activeDocument() const
{
    QMdiSubWindow *window = m_ui->MdiArea->currentSubWindow();
    if (!window) {
        const QList<QMdiSubWindow *> windows = m_ui->MdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (!windows.isEmpty())
            window = windows.last();
    }
    return window ? qobject_cast<TForm3 *>(window->widget()) : nullptr;
}
