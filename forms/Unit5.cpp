#include "forms/Unit5.h"
#include "ui_Unit5.h"

#include "forms/Forms.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>

using pelmora::guarded;

TForm5::TForm5(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_ui(std::make_unique<Ui::TForm5>())
{
    m_ui->setupUi(this);
    setModal(false);
    connect(m_ui->Button1, &QPushButton::clicked, this, guarded(this, &TForm5::Button1Click));
    connect(m_ui->Button2, &QPushButton::clicked, this, guarded(this, &TForm5::Button2Click));
}

TForm5::~TForm5() = default;

void TForm5::showList()
{
    showKeepingPlace(this, m_placed);
    m_ui->Memo1->setFocus();
}

void TForm5::Button1Click()
{
    m_ui->Memo1->selectAll();
    QApplication::clipboard()->setText(m_ui->Memo1->toPlainText());
    close();
}

void TForm5::Button2Click()
{
    close();
}
