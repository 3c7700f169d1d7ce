// The main window's file and print commands.
#include "forms/Unit2.h"

#include "forms/Unit3.h"
#include "richedit/RichEdit.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {
const QStringList DocumentFilters = {
    QStringLiteral("Arquivo do Pelmora 2010 (*.rtf)"),
    QStringLiteral("Arquivo de Anotação (*.txt)"),
};
} // namespace

void TForm2::open()
{
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this);
        OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
        OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
        OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
        OpenDialog1->setNameFilters(DocumentFilters);
        OpenDialog1->selectNameFilter(DocumentFilters.first());
    }
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    activeEditor().Lines().LoadFromFile(OpenDialog1->selectedFiles().value(0));
}

void TForm2::Abrir1Click() { open(); }
void TForm2::AbrirComo1Click() { open(); }
void TForm2::ToolButton2Click() { open(); }

QFileDialog *TForm2::saveDialog()
{
    if (!SaveDialog1) {
        SaveDialog1 = new QFileDialog(this);
        SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
        SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
        SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog1->setFileMode(QFileDialog::AnyFile);
        SaveDialog1->setNameFilters(DocumentFilters);
        SaveDialog1->selectNameFilter(DocumentFilters.first());
        SaveDialog1->setDefaultSuffix(QStringLiteral("RTF"));
    }
    return SaveDialog1;
}

void TForm2::save()
{
    QFileDialog *dialog = saveDialog();
    if (dialog->exec() != QDialog::Accepted)
        return;
    activeEditor().Lines().SaveToFile(dialog->selectedFiles().value(0));
}

void TForm2::Salvar1Click() { save(); }
void TForm2::SalvarComo1Click() { save(); }

void TForm2::ToolButton4Click()
{
    // The caption is the document's only name: "Novo Documento" means never
    // saved; anything else is the path to write, relative to the current
    // directory unless absolute.
    const QString caption = activeDocument()->windowTitle();
    if (caption == QLatin1String("Novo Documento")) {
        save();
        return;
    }
    activeEditor().Lines().SaveToFile(caption);
}

void TForm2::ToolButton5Click()
{
    TForm3 *document = activeDocument();
    QFileDialog *dialog = saveDialog();
    dialog->selectFile(document->windowTitle());
    if (dialog->exec() != QDialog::Accepted)
        return; // the caption stays as it was
    const QString chosen = dialog->selectedFiles().value(0);
    activeEditor().Lines().SaveToFile(chosen);
    document->setCaption(chosen);
}

void TForm2::print()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!PrintDialog1) {
        PrintDialog1 = new QPrintDialog(m_printer.get(), this);
        PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
    }
    if (PrintDialog1->exec() != QDialog::Accepted)
        return;
    activeEditor().Print(windowTitle(), *m_printer);
}

void TForm2::Imprimir1Click() { print(); }
void TForm2::ToolButton19Click() { print(); }
