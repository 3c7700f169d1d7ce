#pragma once

#include "platform/Font.h"

#include <QDialog>
#include <QColor>
#include <QStringList>

#include <span>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace pelmora {

// The font dialog, with colour and character set, which QFontDialog lacks.
// The font lives in one Font value; the controls show it and each user
// change edits only the attribute it stands for, so whatever the caller set
// and the user left alone comes back unchanged (an uninstalled face keeps
// its name, an unknown character set its number, the pitch its value).
// Cancelling puts back the font the run started with: a shared instance
// keeps between runs only what the user accepted.
class FontDialog : public QDialog {
    Q_OBJECT

public:
    // Whole points the size entry accepts; 1638 is the largest size the RTF
    // size word carries in Word-compatible files.
    static constexpr int MinimumSize = 1;
    static constexpr int MaximumSize = 1638;

    // The colours the colour list offers before "Personalizada...".
    struct NamedColor {
        QString name;
        QRgb rgb;
    };
    static std::span<const NamedColor> standardColors();

    explicit FontDialog(QWidget *parent = nullptr);
    ~FontDialog() override;

    void setCurrentFont(const Font &font);
    Font currentFont() const { return m_font; }

    // False while the size entry is not a whole number in range or the face
    // name is empty; OK is disabled then.
    bool hasAcceptableInput() const;

    void setVisible(bool visible) override;

public slots:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void createControls();
    void layOutControls();
    void connectControls();
    void showFont();
    void showFace();
    void showSize();
    void showColor();
    void showCharset();
    void updateSample();
    void updateValidity();

    void faceTyped(const QString &text);
    void faceEditFinished();
    void facePicked();
    void stylePicked();
    void sizeTyped(const QString &text);
    void sizePicked();
    void setStyleMember(FontStyle member, bool on);
    void colorActivated(int index);
    void charsetActivated(int index);
    void fontEdited();

    void setFace(const QString &name);
    FontPitch pitchOf(const QString &face) const;
    int faceRow(const QString &text, bool prefix) const;

    Font m_font;
    Font m_runStart;
    // The face the font came with and its pitch: choosing that face again
    // gives back this pitch instead of the font database's guess.
    QString m_baseFace;
    FontPitch m_basePitch = FontPitch::Default;
    QStringList m_installedFaces;
    QString m_listedExtraFace; // the current face when it is not installed
    bool m_sizeValid = true;

    QLineEdit *m_faceEdit = nullptr;
    QListWidget *m_faceBox = nullptr;
    QListWidget *m_styleBox = nullptr;
    QLineEdit *m_sizeEdit = nullptr;
    QListWidget *m_sizeBox = nullptr;
    QCheckBox *m_strikeOutBox = nullptr;
    QCheckBox *m_underlineBox = nullptr;
    QComboBox *m_colorBox = nullptr;
    QComboBox *m_charsetBox = nullptr;
    QLabel *m_sampleLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace pelmora
