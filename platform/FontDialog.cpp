#include "platform/FontDialog.h"

#include "rtf/Charsets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pelmora {

namespace {

// The sixteen standard colours, in the order Windows lists them.
const FontDialog::NamedColor StandardColorTable[] = {
    {u"Preto"_s, 0x000000},        {u"Marrom"_s, 0x800000},       {u"Verde"_s, 0x008000},
    {u"Verde-oliva"_s, 0x808000},  {u"Azul-marinho"_s, 0x000080}, {u"Roxo"_s, 0x800080},
    {u"Azul-petróleo"_s, 0x008080}, {u"Cinza"_s, 0x808080},       {u"Prata"_s, 0xC0C0C0},
    {u"Vermelho"_s, 0xFF0000},     {u"Verde-limão"_s, 0x00FF00},  {u"Amarelo"_s, 0xFFFF00},
    {u"Azul"_s, 0x0000FF},         {u"Fúcsia"_s, 0xFF00FF},       {u"Azul-piscina"_s, 0x00FFFF},
    {u"Branco"_s, 0xFFFFFF},
};
constexpr int standardColorCount = int(std::size(StandardColorTable));

// The character sets the list names: those of the codec's table with a label.
const int charsetCount =
    int(std::ranges::count_if(rtf::charsets(), [](const rtf::Charset &charset) { return !charset.label.isEmpty(); }));

const int listedSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

const QString sampleText = u"AaBbYyZz"_s;
const QString customColorText = u"Personalizada..."_s;

// Row order of the style list; the row number is the bold/italic pair.
constexpr int boldRowBit = 2;
constexpr int italicRowBit = 1;

bool caseInsensitiveLess(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(24, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(color.isValid() ? color : QColor(Qt::black));
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

int standardColorIndex(const QColor &color)
{
    if (!color.isValid() || color.alpha() != 255)
        return -1;
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (int i = 0; i < standardColorCount; ++i)
        if (StandardColorTable[i].rgb == rgb)
            return i;
    return -1;
}

// The installed families by the names a document carries: Qt tells apart
// one family from several foundries as "Name [foundry]", which no other
// word processor would recognise, so the suffix is dropped.
QStringList installedFaces()
{
    static const QRegularExpression foundry(u"\\s*\\[[^\\]]*\\]$"_s);
    QStringList faces;
    QSet<QString> seen;
    for (QString face : QFontDatabase::families()) {
        face.remove(foundry);
        if (!face.isEmpty() && !seen.contains(face)) {
            seen.insert(face);
            faces << face;
        }
    }
    std::sort(faces.begin(), faces.end(), caseInsensitiveLess);
    return faces;
}

QLabel *buddyLabel(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace

std::span<const FontDialog::NamedColor> FontDialog::standardColors()
{
    return StandardColorTable;
}

FontDialog::FontDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"Fonte"_s);
    m_installedFaces = installedFaces();
    buildControls();
    setCurrentFont(Font{});
}

FontDialog::~FontDialog()
{
    // Destroyed while shown, the base class hides the dialog and the face
    // field loses the focus, finishing its edit: no handler of ours may run
    // on the half-destroyed dialog then.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

void FontDialog::buildControls()
{
    createControls();
    layOutControls();
    connectControls();
}

void FontDialog::createControls()
{
    m_faceEdit = new QLineEdit;
    m_faceEdit->setObjectName(u"FaceEdit"_s);
    m_faceEdit->setAccessibleName(u"Fonte"_s);
    m_faceBox = new QListWidget;
    m_faceBox->setObjectName(u"FaceBox"_s);
    m_faceBox->setAccessibleName(u"Fontes disponíveis"_s);
    m_faceBox->addItems(m_installedFaces);

    m_styleBox = new QListWidget;
    m_styleBox->setObjectName(u"StyleBox"_s);
    m_styleBox->setAccessibleName(u"Estilo da fonte"_s);
    m_styleBox->addItems({u"Normal"_s, u"Itálico"_s, u"Negrito"_s, u"Negrito Itálico"_s});

    m_sizeEdit = new QLineEdit;
    m_sizeEdit->setObjectName(u"SizeEdit"_s);
    m_sizeEdit->setAccessibleName(u"Tamanho"_s);
    // Digits only; the range is checked on every change so that a
    // half-typed number stays visible with a message instead of vanishing.
    m_sizeEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,4}"_s), m_sizeEdit));
    m_sizeBox = new QListWidget;
    m_sizeBox->setObjectName(u"SizeBox"_s);
    m_sizeBox->setAccessibleName(u"Tamanhos"_s);
    for (int size : listedSizes)
        m_sizeBox->addItem(QString::number(size));

    for (QListWidget *list : {m_faceBox, m_styleBox, m_sizeBox})
        list->setSelectionMode(QAbstractItemView::SingleSelection);

    m_strikeOutBox = new QCheckBox(u"&Riscado"_s);
    m_strikeOutBox->setObjectName(u"StrikeOutBox"_s);
    m_strikeOutBox->setAccessibleName(u"Riscado"_s);
    m_underlineBox = new QCheckBox(u"&Sublinhado"_s);
    m_underlineBox->setObjectName(u"UnderlineBox"_s);
    m_underlineBox->setAccessibleName(u"Sublinhado"_s);

    m_colorBox = new QComboBox;
    m_colorBox->setObjectName(u"ColorBox"_s);
    m_colorBox->setAccessibleName(u"Cor"_s);
    for (const NamedColor &color : StandardColorTable)
        m_colorBox->addItem(swatch(QColor(color.rgb)), color.name, QColor(color.rgb));
    m_colorBox->addItem(customColorText);

    m_charsetBox = new QComboBox;
    m_charsetBox->setObjectName(u"CharsetBox"_s);
    m_charsetBox->setAccessibleName(u"Conjunto de caracteres"_s);
    for (const rtf::Charset &charset : rtf::charsets())
        if (!charset.label.isEmpty())
            m_charsetBox->addItem(charset.label.toString(), charset.number);

    m_sampleLabel = new QLabel(sampleText);
    m_sampleLabel->setObjectName(u"SampleLabel"_s);
    m_sampleLabel->setAccessibleName(u"Exemplo"_s);
    m_sampleLabel->setAlignment(Qt::AlignCenter);
    // A large size is clipped by the frame instead of growing the dialog.
    m_sampleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_sampleLabel->setMinimumSize(180, 56);

    m_messageLabel = new QLabel;
    m_messageLabel->setObjectName(u"MessageLabel"_s);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->hide();

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttons->setObjectName(u"ButtonBox"_s);
    // Qt's translation gives the same texts; set here so they never depend on it.
    m_buttons->button(QDialogButtonBox::Ok)->setText(u"OK"_s);
    m_buttons->button(QDialogButtonBox::Cancel)->setText(u"Cancelar"_s);
}

void FontDialog::layOutControls()
{
    auto *effects = new QGroupBox(u"Efeitos"_s);
    auto *effectsLayout = new QGridLayout(effects);
    effectsLayout->addWidget(m_strikeOutBox, 0, 0, 1, 2);
    effectsLayout->addWidget(m_underlineBox, 1, 0, 1, 2);
    effectsLayout->addWidget(buddyLabel(u"&Cor:"_s, m_colorBox), 2, 0);
    effectsLayout->addWidget(m_colorBox, 2, 1);
    effectsLayout->setRowStretch(3, 1);

    auto *sample = new QGroupBox(u"Exemplo"_s);
    auto *sampleLayout = new QVBoxLayout(sample);
    sampleLayout->addWidget(m_sampleLabel);

    auto *grid = new QGridLayout(this);
    grid->addWidget(buddyLabel(u"&Fonte:"_s, m_faceEdit), 0, 0);
    grid->addWidget(buddyLabel(u"&Estilo da fonte:"_s, m_styleBox), 0, 1);
    grid->addWidget(buddyLabel(u"&Tamanho:"_s, m_sizeEdit), 0, 2);
    grid->addWidget(m_faceEdit, 1, 0);
    grid->addWidget(m_faceBox, 2, 0);
    grid->addWidget(m_styleBox, 1, 1, 2, 1);
    grid->addWidget(m_sizeEdit, 1, 2);
    grid->addWidget(m_sizeBox, 2, 2);
    grid->addWidget(effects, 3, 0, 3, 1);
    grid->addWidget(sample, 3, 1, 1, 2);
    grid->addWidget(buddyLabel(u"Con&junto de caracteres:"_s, m_charsetBox), 4, 1, 1, 2);
    grid->addWidget(m_charsetBox, 5, 1, 1, 2);
    grid->addWidget(m_messageLabel, 6, 0, 1, 3);
    grid->addWidget(m_buttons, 7, 0, 1, 3);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    m_faceBox->setMinimumHeight(120);

    QWidget *const order[] = {m_faceEdit, m_faceBox, m_styleBox, m_sizeEdit, m_sizeBox, m_strikeOutBox,
                              m_underlineBox, m_colorBox, m_charsetBox, m_buttons};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void FontDialog::connectControls()
{
    // Up and down in an entry line move through the list below it.
    m_faceEdit->installEventFilter(this);
    m_sizeEdit->installEventFilter(this);

    connect(m_faceEdit, &QLineEdit::textEdited, this, &FontDialog::faceTyped);
    connect(m_faceEdit, &QLineEdit::editingFinished, this, &FontDialog::faceEditFinished);
    connect(m_faceBox, &QListWidget::itemSelectionChanged, this, &FontDialog::facePicked);
    connect(m_styleBox, &QListWidget::itemSelectionChanged, this, &FontDialog::stylePicked);
    connect(m_sizeEdit, &QLineEdit::textEdited, this, &FontDialog::sizeTyped);
    connect(m_sizeBox, &QListWidget::itemSelectionChanged, this, &FontDialog::sizePicked);
    connect(m_strikeOutBox, &QCheckBox::toggled, this, [this](bool on) { setStyleMember(FontStyle::StrikeOut, on); });
    connect(m_underlineBox, &QCheckBox::toggled, this, [this](bool on) { setStyleMember(FontStyle::Underline, on); });
    connect(m_colorBox, &QComboBox::activated, this, &FontDialog::colorActivated);
    connect(m_charsetBox, &QComboBox::activated, this, &FontDialog::charsetActivated);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &FontDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &FontDialog::reject);
}

void FontDialog::setCurrentFont(const Font &font)
{
    m_font = font;
    m_baseFace = font.name;
    m_basePitch = font.pitch;
    showFont();
}

bool FontDialog::hasAcceptableInput() const
{
    return m_sizeValid && !m_font.name.trimmed().isEmpty();
}

void FontDialog::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // A run begins: remember what to put back on cancel, and measure
        // pitch changes from the face the run started with.
        m_runStart = m_font;
        m_baseFace = m_font.name;
        m_basePitch = m_font.pitch;
        showFont();
        m_faceEdit->setFocus();
        m_faceEdit->selectAll();
    }
    QDialog::setVisible(visible);
}

void FontDialog::accept()
{
    if (!hasAcceptableInput())
        return;
    QDialog::accept();
}

void FontDialog::reject()
{
    if (isVisible() && !(m_runStart == m_font))
        setCurrentFont(m_runStart);
    QDialog::reject();
}

bool FontDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_faceEdit || watched == m_sizeEdit)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            QCoreApplication::sendEvent(watched == m_faceEdit ? m_faceBox : m_sizeBox, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FontDialog::showFont()
{
    showFace();

    {
        const QSignalBlocker blocker(m_styleBox);
        const int row = (m_font.style.testFlag(FontStyle::Bold) ? boldRowBit : 0)
            | (m_font.style.testFlag(FontStyle::Italic) ? italicRowBit : 0);
        m_styleBox->setCurrentRow(row);
    }
    {
        const QSignalBlocker strikeOut(m_strikeOutBox);
        const QSignalBlocker underline(m_underlineBox);
        m_strikeOutBox->setChecked(m_font.style.testFlag(FontStyle::StrikeOut));
        m_underlineBox->setChecked(m_font.style.testFlag(FontStyle::Underline));
    }

    {
        const QSignalBlocker blocker(m_sizeEdit);
        m_sizeEdit->setText(QString::number(m_font.size));
    }
    m_sizeValid = m_font.size >= MinimumSize && m_font.size <= MaximumSize;
    showSize();
    showColor();
    showCharset();
    updateSample();
    updateValidity();
}

void FontDialog::showFace()
{
    const QSignalBlocker listBlocker(m_faceBox);
    const QSignalBlocker editBlocker(m_faceEdit);

    // The current face is listed even when it is not installed, so the
    // dialog can show it selected instead of swapping in another face.
    const bool listed = m_font.name.isEmpty() || m_installedFaces.contains(m_font.name);
    if (!m_listedExtraFace.isEmpty() && (listed || m_listedExtraFace != m_font.name)) {
        const auto items = m_faceBox->findItems(m_listedExtraFace, Qt::MatchExactly);
        for (QListWidgetItem *item : items)
            delete m_faceBox->takeItem(m_faceBox->row(item));
        m_listedExtraFace.clear();
    }
    if (!listed && m_listedExtraFace.isEmpty()) {
        const auto at = std::lower_bound(m_installedFaces.cbegin(), m_installedFaces.cend(), m_font.name,
                                         caseInsensitiveLess);
        m_faceBox->insertItem(int(at - m_installedFaces.cbegin()), m_font.name);
        m_listedExtraFace = m_font.name;
    }

    m_faceEdit->setText(m_font.name);
    const int row = faceRow(m_font.name, false);
    if (row >= 0) {
        m_faceBox->setCurrentRow(row);
        m_faceBox->scrollToItem(m_faceBox->item(row));
    } else {
        m_faceBox->clearSelection();
        m_faceBox->setCurrentItem(nullptr);
    }
}

void FontDialog::showSize()
{
    const QSignalBlocker blocker(m_sizeBox);
    const auto items = m_sizeValid ? m_sizeBox->findItems(QString::number(m_font.size), Qt::MatchExactly)
                                   : QList<QListWidgetItem *>();
    if (!items.isEmpty()) {
        m_sizeBox->setCurrentItem(items.first());
        m_sizeBox->scrollToItem(items.first());
    } else {
        m_sizeBox->clearSelection();
        m_sizeBox->setCurrentItem(nullptr);
    }
}

void FontDialog::showColor()
{
    const QSignalBlocker blocker(m_colorBox);
    const int standard = standardColorIndex(m_font.color);
    const bool hasCustomEntry = m_colorBox->count() > standardColorCount + 1;
    if (standard >= 0) {
        if (hasCustomEntry)
            m_colorBox->removeItem(standardColorCount);
        m_colorBox->setCurrentIndex(standard);
        return;
    }
    // Any other colour is shown as its own entry before "Personalizada...".
    const QString text = m_font.color.isValid() ? m_font.color.name().toUpper() : u"Automática"_s;
    if (!hasCustomEntry)
        m_colorBox->insertItem(standardColorCount, QString());
    m_colorBox->setItemText(standardColorCount, text);
    m_colorBox->setItemIcon(standardColorCount, swatch(m_font.color));
    m_colorBox->setItemData(standardColorCount, m_font.color);
    m_colorBox->setCurrentIndex(standardColorCount);
}

void FontDialog::showCharset()
{
    const QSignalBlocker blocker(m_charsetBox);
    int index = m_charsetBox->findData(m_font.charset);
    if (index < 0 || index >= charsetCount) {
        // A number without a name is kept and shown as the number.
        if (m_charsetBox->count() == charsetCount)
            m_charsetBox->addItem(QString());
        index = charsetCount;
        m_charsetBox->setItemText(index, QString::number(m_font.charset));
        m_charsetBox->setItemData(index, m_font.charset);
    } else if (m_charsetBox->count() > charsetCount) {
        m_charsetBox->removeItem(charsetCount);
    }
    m_charsetBox->setCurrentIndex(index);
}

void FontDialog::updateSample()
{
    QFont font = m_font.name.isEmpty() ? QFont() : QFont(m_font.name);
    font.setPointSize(std::clamp(m_font.size, MinimumSize, MaximumSize));
    font.setBold(m_font.style.testFlag(FontStyle::Bold));
    font.setItalic(m_font.style.testFlag(FontStyle::Italic));
    font.setUnderline(m_font.style.testFlag(FontStyle::Underline));
    font.setStrikeOut(m_font.style.testFlag(FontStyle::StrikeOut));
    // Helps Qt substitute a monospaced face for an uninstalled fixed one.
    if (m_font.pitch == FontPitch::Fixed)
        font.setStyleHint(QFont::Monospace);
    m_sampleLabel->setFont(font);

    QPalette palette = m_sampleLabel->palette();
    palette.setColor(QPalette::WindowText, m_font.color.isValid() ? m_font.color : QColor(Qt::black));
    m_sampleLabel->setPalette(palette);
}

void FontDialog::updateValidity()
{
    QString message;
    if (!m_sizeValid)
        message = u"O tamanho deve ser um número inteiro de %1 a %2."_s.arg(MinimumSize).arg(MaximumSize);
    else if (m_font.name.trimmed().isEmpty())
        message = u"Digite ou escolha o nome de uma fonte."_s;
    m_messageLabel->setText(message);
    m_messageLabel->setVisible(!message.isEmpty());
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(message.isEmpty());
}

void FontDialog::fontEdited()
{
    updateSample();
    updateValidity();
}

int FontDialog::faceRow(const QString &text, bool prefix) const
{
    for (int row = 0; row < m_faceBox->count(); ++row)
        if (m_faceBox->item(row)->text().compare(text, Qt::CaseInsensitive) == 0)
            return row;
    if (prefix && !text.isEmpty())
        for (int row = 0; row < m_faceBox->count(); ++row)
            if (m_faceBox->item(row)->text().startsWith(text, Qt::CaseInsensitive))
                return row;
    return -1;
}

FontPitch FontDialog::pitchOf(const QString &face) const
{
    if (face == m_baseFace)
        return m_basePitch;
    if (!m_installedFaces.contains(face))
        return FontPitch::Default;
    return QFontDatabase::isFixedPitch(face) ? FontPitch::Fixed : FontPitch::Variable;
}

void FontDialog::setFace(const QString &name)
{
    if (name == m_font.name)
        return;
    m_font.name = name;
    m_font.pitch = pitchOf(name);
    fontEdited();
}

void FontDialog::faceTyped(const QString &text)
{
    // A typed name picks the listed face it names or begins; a name that
    // matches none is kept as typed (a face that may exist elsewhere).
    const QString name = text.trimmed();
    const int row = faceRow(name, true);
    {
        const QSignalBlocker blocker(m_faceBox);
        if (row >= 0) {
            m_faceBox->setCurrentRow(row);
            m_faceBox->scrollToItem(m_faceBox->item(row));
        } else {
            m_faceBox->clearSelection();
        }
    }
    setFace(row >= 0 ? m_faceBox->item(row)->text() : name);
    updateValidity();
}

void FontDialog::faceEditFinished()
{
    if (!m_font.name.isEmpty() && m_faceEdit->text() != m_font.name) {
        const QSignalBlocker blocker(m_faceEdit);
        m_faceEdit->setText(m_font.name);
    }
}

void FontDialog::facePicked()
{
    const auto items = m_faceBox->selectedItems();
    if (items.isEmpty())
        return;
    {
        const QSignalBlocker blocker(m_faceEdit);
        m_faceEdit->setText(items.first()->text());
    }
    setFace(items.first()->text());
}

void FontDialog::stylePicked()
{
    const auto items = m_styleBox->selectedItems();
    if (items.isEmpty())
        return;
    const int row = m_styleBox->row(items.first());
    m_font.style.setFlag(FontStyle::Bold, row & boldRowBit);
    m_font.style.setFlag(FontStyle::Italic, row & italicRowBit);
    fontEdited();
}

void FontDialog::sizeTyped(const QString &text)
{
    bool ok = false;
    const int size = text.toInt(&ok);
    m_sizeValid = ok && size >= MinimumSize && size <= MaximumSize;
    if (m_sizeValid)
        m_font.size = size;
    showSize();
    fontEdited();
}

void FontDialog::sizePicked()
{
    const auto items = m_sizeBox->selectedItems();
    if (items.isEmpty())
        return;
    m_font.size = items.first()->text().toInt();
    m_sizeValid = true;
    {
        const QSignalBlocker blocker(m_sizeEdit);
        m_sizeEdit->setText(items.first()->text());
    }
    fontEdited();
}

void FontDialog::setStyleMember(FontStyle member, bool on)
{
    m_font.style.setFlag(member, on);
    fontEdited();
}

void FontDialog::colorActivated(int index)
{
    if (index == m_colorBox->count() - 1) {
        QColorDialog picker(this);
        picker.setObjectName(u"CustomColorDialog"_s);
        picker.setWindowTitle(u"Cor personalizada"_s);
        picker.setCurrentColor(m_font.color.isValid() ? m_font.color : QColor(Qt::black));
        if (picker.exec() == QDialog::Accepted && picker.selectedColor().isValid())
            m_font.color = picker.selectedColor().toRgb();
        showColor(); // also puts the combo back when the picker was cancelled
        fontEdited();
        return;
    }
    const QColor color = m_colorBox->itemData(index).value<QColor>();
    if (index < standardColorCount)
        m_font.color = color;
    showColor();
    fontEdited();
}

void FontDialog::charsetActivated(int index)
{
    m_font.charset = m_charsetBox->itemData(index).toInt();
    fontEdited();
}

} // namespace pelmora
