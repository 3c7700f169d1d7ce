// The main window's edit, format and insert commands, About and Exit. Each
// is one call into the active document's editor.
#include "forms/Unit2.h"

#include "forms/Unit3.h"
#include "platform/Application.h"
#include "richedit/RichEdit.h"

#include <QMessageBox>

#include <algorithm>
#include <stdexcept>

using pelmora::FontStyle;
using pelmora::FontStyles;

namespace {
// The RTF size word holds half points in 16 bits, so Word-compatible files
// carry at most 1638 points; below 1 point text cannot be shown.
constexpr int SmallestSize = 1;
constexpr int LargestSize = 1638;
} // namespace

pelmora::RichEdit &TForm2::activeEditor() const
{
    TForm3 *document = activeDocument();
    auto *editor = document ? document->findChild<pelmora::RichEdit *>(QStringLiteral("RichEdit1")) : nullptr;
    if (!editor)
        throw std::runtime_error("There is no document window");
    return *editor;
}

void TForm2::Copiar1Click() { activeEditor().CopyToClipboard(); }
void TForm2::ToolButton9Click() { Copiar1Click(); }
void TForm2::Recortar1Click() { activeEditor().CutToClipboard(); }
void TForm2::ToolButton8Click() { Recortar1Click(); }
void TForm2::Colar1Click() { activeEditor().PasteFromClipboard(); }
void TForm2::ToolButton10Click() { Colar1Click(); }
void TForm2::ToolButton6Click() { activeEditor().Clear(); }

void TForm2::toggleStyle(int member)
{
    pelmora::TextAttributes attributes = activeEditor().SelAttributes();
    FontStyles style = attributes.Style();
    style ^= FontStyle(member);
    attributes.setStyle(style);
}

void TForm2::ToolButton15Click() { toggleStyle(int(FontStyle::Bold)); }
void TForm2::ToolButton16Click() { toggleStyle(int(FontStyle::Italic)); }
void TForm2::ToolButton17Click() { toggleStyle(int(FontStyle::Underline)); }

void TForm2::ToolButton11Click() { activeEditor().Paragraph().setAlignment(pelmora::Alignment::Left); }
void TForm2::ToolButton12Click() { activeEditor().Paragraph().setAlignment(pelmora::Alignment::Right); }
void TForm2::ToolButton13Click() { activeEditor().Paragraph().setAlignment(pelmora::Alignment::Center); }

void TForm2::stepSize(int delta)
{
    pelmora::TextAttributes attributes = activeEditor().SelAttributes();
    attributes.setSize(std::clamp(attributes.Size() + delta, SmallestSize, LargestSize));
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
