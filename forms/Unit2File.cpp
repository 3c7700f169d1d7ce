// The main window's file and print commands.
#include "forms/Unit2.h"
#include "ui_Unit2.h"

#include "forms/Forms.h"
#include "forms/Unit3.h"
#include "platform/Guard.h"
#include "richedit/DocumentFile.h"
#include "richedit/DocumentLoad.h"
#include "richedit/PrintJob.h"
#include "richedit/RichEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTextDocument>

#include <memory>

namespace {

const QStringList DocumentFilters = {
    QStringLiteral("Arquivo do Pelmora 2010 (*.rtf)"),
    QStringLiteral("Arquivo de Anotação (*.txt)"),
};

// Qt's own file dialog (it speaks Portuguese through Qt's translations) with
// the document filters, the first one selected.
QFileDialog *createDocumentDialog(QWidget *owner, const QString &name, QFileDialog::AcceptMode mode)
{
    auto *dialog = new QFileDialog(owner);
    dialog->setObjectName(name);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setNameFilters(DocumentFilters);
    dialog->selectNameFilter(DocumentFilters.first());
    // A name typed and confirmed with Enter can leave the name completer's
    // list on the screen after the dialog has gone.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
            if (QCompleter *completer = edit->completer())
                completer->popup()->hide();
        }
    });
    return dialog;
}

} // namespace

void TForm2::open()
{
    if (!OpenDialog1)
        OpenDialog1 = createDocumentDialog(this, QStringLiteral("OpenDialog1"), QFileDialog::AcceptOpen);
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    activeEditor().loadInBackground(OpenDialog1->selectedFiles().value(0));
}

void TForm2::openFiles(const QList<pelmora::FilePath> &paths)
{
    m_filesToOpen += paths;
    openNextFile();
}

void TForm2::openNextFile()
{
    // One at a time, so the windows come in the order given.
    if (m_fileLoad || m_filesToOpen.isEmpty())
        return;
    const pelmora::FilePath path = m_filesToOpen.takeFirst();
    m_fileLoad = std::make_unique<pelmora::DocumentLoad>(path, pelmora::RichEdit::designedFont());
    connect(m_fileLoad.get(), &pelmora::DocumentLoad::progressed, this,
            [this, shown = path.shown](int percent) { showLoadProgress(shown, percent); });
    connect(m_fileLoad.get(), &pelmora::DocumentLoad::finished, this, &TForm2::fileLoaded);
}

void TForm2::fileLoaded()
{
    // Called from the load's own signal: it goes once control is back in
    // the event loop.
    pelmora::DocumentLoad *load = m_fileLoad.release();
    std::unique_ptr<QTextDocument> document = load->takeDocument();
    const pelmora::FilePath path = load->path();
    const QString error = load->error();
    load->deleteLater();
    clearProgress();
    if (document) {
        auto *form = new TForm3;
        form->setCaptionFile(path);
        form->richEdit()->adoptPreparedDocument(std::move(document));
        addDocument(form);
        Form3 = form;
    } else {
        pelmora::showErrorBox(error);
    }
    openNextFile();
}

void TForm2::Abrir1Click() { open(); }
void TForm2::AbrirComo1Click() { open(); }
void TForm2::ToolButton2Click() { open(); }

QFileDialog *TForm2::saveDialog()
{
    if (!SaveDialog1) {
        SaveDialog1 = createDocumentDialog(this, QStringLiteral("SaveDialog1"), QFileDialog::AcceptSave);
        SaveDialog1->setDefaultSuffix(QStringLiteral("RTF"));
    }
    return SaveDialog1;
}

void TForm2::save()
{
    QFileDialog *dialog = saveDialog();
    if (dialog->exec() != QDialog::Accepted)
        return;
    activeEditor().saveInBackground(dialog->selectedFiles().value(0));
}

void TForm2::Salvar1Click() { save(); }
void TForm2::SalvarComo1Click() { save(); }

void TForm2::ToolButton4Click()
{
    // The caption is the document's only name: "Novo Documento" means never
    // saved; anything else is the path to write, relative to the current
    // directory unless absolute (a file given by bytes that are no text is
    // written under those bytes).
    TForm3 *document = activeDocument();
    if (document->caption() == QLatin1String("Novo Documento")) {
        save();
        return;
    }
    activeEditor().saveInBackground(document->captionFile());
}

void TForm2::ToolButton5Click()
{
    TForm3 *document = activeDocument();
    QFileDialog *dialog = saveDialog();
    dialog->selectFile(document->caption());
    if (dialog->exec() != QDialog::Accepted)
        return; // the caption stays as it was
    const QString chosen = dialog->selectedFiles().value(0);
    activeEditor().saveInBackground(chosen);
    // Named once the file is being written, so that a Save right after
    // writes there too; a failure later shows its error box.
    document->setCaption(chosen);
}

void TForm2::print()
{
    if (m_printJob)
        return; // one job at a time: the printer is in use
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!PrintDialog1) {
        PrintDialog1 = new QPrintDialog(m_printer.get(), this);
        PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
        // The whole document is printed: no page range, selection or current
        // page to offer; copies and their order are.
        PrintDialog1->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize
                                 | QAbstractPrintDialog::PrintCollateCopies);
    }
    if (PrintDialog1->exec() != QDialog::Accepted)
        return;
    printWith(*m_printer);
}

void TForm2::printWith(QPrinter &printer)
{
    if (m_printJob)
        return;
    pelmora::RichEdit &editor = activeEditor();
    m_printJob = std::make_unique<pelmora::PrintJob>(*editor.document(), caption(), printer);
    m_printName = QFileInfo(activeDocument()->caption()).fileName();
    connect(m_printJob.get(), &pelmora::PrintJob::progressed, this, &TForm2::showPrintProgress);
    // Ended from its own signal: it goes once control is back in the loop.
    connect(m_printJob.get(), &pelmora::PrintJob::finished, this, &TForm2::printEnded, Qt::QueuedConnection);
    // Escape stops the job wherever the focus is.
    qApp->installEventFilter(this);
    showPrintProgress(0, 0);
    m_printJob->start();
}

void TForm2::showPrintProgress(int pages, int percent)
{
    m_ui->StatusBar1->showMessage(
        QStringLiteral("Imprimindo %1… página %2 (%3%)").arg(m_printName).arg(std::max(pages, 1)).arg(percent));
}

void TForm2::printEnded()
{
    if (!m_printJob || !m_printJob->hasEnded())
        return;
    qApp->removeEventFilter(this);
    const std::unique_ptr<pelmora::PrintJob> job = std::move(m_printJob);
    if (job->wasCancelled())
        m_ui->StatusBar1->showMessage(QStringLiteral("Impressão de %1 cancelada").arg(m_printName), 5000);
    else
        m_ui->StatusBar1->clearMessage();
    if (!job->error().isEmpty())
        pelmora::showErrorBox(job->error());
}

void TForm2::Imprimir1Click() { print(); }
void TForm2::ToolButton19Click() { print(); }
