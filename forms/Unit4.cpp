#include "forms/Unit4.h"
#include "ui_Unit4.h"

#include "forms/Forms.h"
#include "forms/Unit3.h"
#include "platform/Guard.h"

#include <QPushButton>

using pelmora::guarded;

TForm4::TForm4(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_ui(std::make_unique<Ui::TForm4>())
{
    m_ui->setupUi(this);
    setModal(false);
    const std::pair<QPushButton *, void (TForm4::*)()> handlers[] = {
        {m_ui->Button1, &TForm4::Button1Click}, {m_ui->Button2, &TForm4::Button2Click},
        {m_ui->Button3, &TForm4::Button3Click}, {m_ui->Button4, &TForm4::Button4Click},
        {m_ui->Button5, &TForm4::Button5Click}, {m_ui->Button6, &TForm4::Button6Click},
        {m_ui->Button7, &TForm4::Button7Click},
    };
    for (const auto &[button, handler] : handlers)
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
}

TForm4::~TForm4() = default;

void TForm4::showChooser()
{
    showKeepingPlace(this, m_placed);
}

void TForm4::newDocument(const QString &caption)
{
    auto *document = new TForm3;
    document->setCaption(caption);
    Form3 = document;
    emit documentCreated(document);
    close();
}

void TForm4::Button1Click() { newDocument(QStringLiteral("Novo Documento")); }
void TForm4::Button2Click() { newDocument(QStringLiteral("Declaração")); }
void TForm4::Button3Click() { newDocument(QStringLiteral("Certidão")); }
void TForm4::Button4Click() { newDocument(QStringLiteral("Comunicado")); }
void TForm4::Button5Click() { newDocument(QStringLiteral("Contrato")); }
void TForm4::Button6Click() { newDocument(QStringLiteral("Anuncio")); }
void TForm4::Button7Click() { close(); }
