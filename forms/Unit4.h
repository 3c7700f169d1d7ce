#pragma once

#include <QDialog>
#include <memory>

namespace Ui { class TForm4; }
class TForm3;

// The new-document chooser: each kind opens an empty document window
// captioned after it.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);
    ~TForm4() override;

    Ui::TForm4 &ui() { return *m_ui; }

    // Shows the chooser, or brings it to the front when it is visible.
    void showChooser();

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();

signals:
    // A kind was chosen: `document` is the new window, captioned, to be put
    // in the frame and shown there.
    void documentCreated(TForm3 *document);

private:
    void newDocument(const QString &caption);

    std::unique_ptr<Ui::TForm4> m_ui;
    bool m_placed = false;
};
