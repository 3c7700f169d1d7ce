// The main window's edit, format and insert commands, About and Exit. Each
// is one call into the active document's editor.
#include "forms/Unit2.h"

#include "forms/Unit3.h"
#include "platform/Application.h"
#include "platform/FontDialog.h"
#include "richedit/RichEdit.h"

#include <QMessageBox>

#include <algorithm>
#include <stdexcept>

using pelmora::FontStyle;
using pelmora::FontStyles;

pelmora::RichEdit &TForm2::activeEditor() const
{
    TForm3 *document = activeDocument();
    if (!document)
        throw std::runtime_error("There is no document window");
    return *document->richEdit();
}

void TForm2::Copiar1Click() { activeEditor().CopyToClipboard(); }
void TForm2::ToolButton9Click() { Copiar1Click(); }
void TForm2::Recortar1Click() { activeEditor().CutToClipboard(); }
void TForm2::ToolButton8Click() { Recortar1Click(); }
void TForm2::Colar1Click() { activeEditor().PasteFromClipboard(); }
void TForm2::ToolButton10Click() { Colar1Click(); }
void TForm2::ToolButton6Click() { activeEditor().Clear(); }

// One command behind the five font items: the selection's attributes go into
// the dialog, and on OK the dialog's font goes back onto the selection (or
// onto the insertion point, for the text typed next).
void TForm2::chooseFont()
{
    pelmora::TextAttributes attributes = activeEditor().SelAttributes();
    if (!FontDialog1) {
        FontDialog1 = new pelmora::FontDialog(this);
        FontDialog1->setObjectName(QStringLiteral("FontDialog1"));
    }
    FontDialog1->setCurrentFont(attributes.toFont());
    if (FontDialog1->exec() != QDialog::Accepted)
        return;
    attributes.assign(FontDialog1->currentFont());
}

void TForm2::amanho1Click() { chooseFont(); }
void TForm2::Negrito1Click() { chooseFont(); }
void TForm2::Italico1Click() { chooseFont(); }
void TForm2::Sublinhado1Click() { chooseFont(); }
void TForm2::Fonte3Click() { chooseFont(); }

void TForm2::toggleStyle(FontStyle member)
{
    pelmora::TextAttributes attributes = activeEditor().SelAttributes();
    FontStyles style = attributes.Style();
    style ^= member;
    attributes.setStyle(style);
}

void TForm2::ToolButton15Click() { toggleStyle(FontStyle::Bold); }
void TForm2::ToolButton16Click() { toggleStyle(FontStyle::Italic); }
void TForm2::ToolButton17Click() { toggleStyle(FontStyle::Underline); }

void TForm2::ToolButton11Click() { activeEditor().Paragraph().setAlignment(pelmora::Alignment::Left); }
void TForm2::ToolButton12Click() { activeEditor().Paragraph().setAlignment(pelmora::Alignment::Right); }
void TForm2::ToolButton13Click() { activeEditor().Paragraph().setAlignment(pelmora::Alignment::Center); }

void TForm2::stepSize(int delta)
{
    pelmora::TextAttributes attributes = activeEditor().SelAttributes();
    // The steps stay within the sizes the font dialog accepts.
    attributes.setSize(std::clamp(attributes.Size() + delta, pelmora::FontDialog::MinimumSize,
                                  pelmora::FontDialog::MaximumSize));
}

void TForm2::ToolButton14Click() { stepSize(+1); }
void TForm2::ToolButton18Click() { stepSize(-1); }

void TForm2::QuebraLinha1Click() { activeEditor().Lines().Add(QString()); }

void TForm2::Sobre1Click()
{
    QMessageBox box(QMessageBox::NoIcon, pelmora::ApplicationTitle,
                    QStringLiteral("Torvane Software Office Pelmora 2010 Home Basic Versão 2.6 Release 2"),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.exec();
}

void TForm2::Sair1Click() { close(); }
