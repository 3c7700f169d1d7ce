#pragma once

#include "richedit/DocumentFile.h"

#include <QWidget>
#include <memory>
#include <optional>

class QMdiArea;
class QMdiSubWindow;

namespace pelmora { class RichEdit; }
namespace Ui { class TForm3; }

// A document window: the editor, the import bar and the editor's context
// menu. Document windows are never destroyed: closing one minimizes it.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    // Puts `form` in the frame's document area at its designed size and shows
    // it there: cascading, one title bar down and right of `previous` (where
    // the window opened before was placed) while it stays inside the area,
    // else at the top-left (but never exactly over the window before). From
    // then on the sub-window's close box minimizes it and keeps its text, and
    // minimizing it while active activates the next document still shown.
    static QMdiSubWindow *addTo(QMdiArea *area, TForm3 *form, std::optional<QPoint> previous = std::nullopt);

    // The document's name, shown as the title of its sub-window.
    QString caption() const;
    void setCaption(const QString &caption);
    // The caption of a document read from `path`: its name as the system
    // decodes it, while the file stays known by its bytes (which need not
    // be text) until the caption is set again.
    void setCaptionFile(const pelmora::FilePath &path);
    // The file the caption names: the one it was set from, else the
    // caption taken as a path.
    pelmora::FilePath captionFile() const;

    pelmora::RichEdit *richEdit() const;

    // The designed client size, which the frame gives a new sub-window.
    QSize sizeHint() const override;

    void ApagarTudo1Click();
    void Recortar1Click();
    void Copiar1Click();
    void Colar1Click();
    void BitBtn1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void loadImageList();

    std::unique_ptr<Ui::TForm3> m_ui;
    QSize m_designedSize;
    std::optional<pelmora::FilePath> m_captionFile;
};
