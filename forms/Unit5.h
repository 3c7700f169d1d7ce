#pragma once

#include <QDialog>
#include <memory>

namespace Ui { class TForm5; }

// The list dialog: its text goes to the clipboard, from where a document's
// import bar pastes it.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

    Ui::TForm5 &ui() { return *m_ui; }

    // Shows the dialog, or brings it to the front when it is visible.
    void showList();

    void Button1Click();
    void Button2Click();

private:
    std::unique_ptr<Ui::TForm5> m_ui;
    bool m_placed = false;
};
