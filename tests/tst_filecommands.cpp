// The main window's open, save and print commands, driven through the real
// dialogs.
#include "forms/Forms.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "richedit/RichEdit.h"
#include "ui_Unit2.h"
#include "NativeFiles.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <functional>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

void reject(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An office file's first bytes: a zip archive.
const QByteArray ZipHead("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00[Content_Types].xml", 33);

} // namespace

class TestFileCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void toolbarSaveCaptionRules_data();
    void toolbarSaveCaptionRules();
    void saveTxtNameStillWritesRtf();
    void saveAppendsDefaultExtension();
    void openReplacesTextKeepsCaption();
    void openFailureLeavesText();
    void filesGivenOpenInNewWindows();
    void refusedFileLeavesTextAndFile_data();
    void refusedFileLeavesTextAndFile();
    void nameThatIsNoTextSavesToItself();
    void saveIntoUncreatableFolderShowsError();
    void dialogsKeepLastFileName();
    void printToPdf();

private:
    pelmora::RichEdit *editor() const { return Form3->findChild<pelmora::RichEdit *>("RichEdit1"_L1); }
    QTemporaryDir *folder = nullptr;
    QString previousDirectory;
};

void TestFileCommands::init()
{
    folder = new QTemporaryDir;
    previousDirectory = QDir::currentPath();
    QDir::setCurrent(folder->path());
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form2->addDocument(Form3);
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
}

void TestFileCommands::cleanup()
{
    delete Form2;
    Form2 = nullptr;
    Form3 = nullptr;
    QDir::setCurrent(previousDirectory);
#ifdef Q_OS_UNIX
    // Qt cannot remove names that are no text.
    const QByteArray dir = QFile::encodeName(folder->path());
    for (const QByteArray &name : namesIn(dir))
        ::unlink((dir + '/' + name).constData());
#endif
    delete folder;
}

void TestFileCommands::toolbarSaveCaptionRules_data()
{
    // Before each press the document holds "versão N" (N counts the presses
    // from 1); each file dialog gets the next answer, a name in the folder or
    // "" to cancel. `files` is the folder's whole content afterwards, as
    // name=version for each file saved.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("finalCaption");
    QTest::addColumn<QStringList>("files");
    const QString startup = u"Documento de Texto 1"_s;
    const QStringList save{u"ToolButton4"_s};
    QTest::newRow("start-up caption names a file in the current directory")
        << QString() << false << save << QStringList() << QString() << startup
        << QStringList{u"Documento de Texto 1=1"_s};
    QTest::newRow("Novo Documento asks every time and keeps its caption")
        << u"Novo Documento"_s << false << QStringList{u"ToolButton4"_s, u"ToolButton4"_s}
        << QStringList{u"novo1.rtf"_s, u"novo2.rtf"_s} << QString() << u"Novo Documento"_s
        << QStringList{u"novo1.rtf=1"_s, u"novo2.rtf=2"_s};
    QTest::newRow("Save As names the file, then Save writes there without a dialog")
        << QString() << false << QStringList{u"ToolButton5"_s, u"ToolButton4"_s} << QStringList{u"a.rtf"_s}
        << startup << u"<folder>/a.rtf"_s << QStringList{u"a.rtf=2"_s};
    QTest::newRow("Save As cancelled keeps the caption")
        << QString() << false << QStringList{u"ToolButton5"_s} << QStringList{QString()} << startup << startup
        << QStringList();
    QTest::newRow("after Open, Save writes to the caption, not the opened file")
        << QString() << true << save << QStringList() << QString() << startup
        << QStringList{u"Documento de Texto 1=1"_s, u"aberto.txt"_s};
}

void TestFileCommands::toolbarSaveCaptionRules()
{
    QFETCH(QString, caption);
    QFETCH(bool, openFirst);
    QFETCH(QStringList, presses);
    QFETCH(QStringList, answers);
    QFETCH(QString, offered);
    QFETCH(QString, finalCaption);
    QFETCH(QStringList, files);
    const QString dir = folder->path();
    if (!caption.isEmpty())
        Form3->setCaption(caption);

    const QByteArray openedText("conteúdo aberto");
    if (openFirst) {
        QFile file(dir + u"/aberto.txt"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(openedText);
        file.close();
        ModalAnswerer answerer([&](QWidget *modal) { acceptFile(modal, file.fileName()); });
        Form2->ui().Abrir1->trigger();
        QCOMPARE(answerer.log.seen, QStringList{u"QFileDialog"_s});
        QTRY_COMPARE(editor()->toPlainText(), QString::fromUtf8(openedText));
    }

    QStringList offers;
    qsizetype answered = 0;
    ModalAnswerer answerer([&](QWidget *modal) {
        auto *nameEdit = modal->findChild<QLineEdit *>("fileNameEdit"_L1);
        offers << (nameEdit ? nameEdit->text() : QString());
        const QString answer = answers.value(answered++);
        if (answer.isEmpty())
            reject(modal);
        else
            acceptFile(modal, dir + u'/' + answer);
    });
    for (qsizetype press = 0; press < presses.size(); ++press) {
        editor()->setPlainText(u"versão %1"_s.arg(press + 1));
        Form2->findChild<QAction *>(presses[press])->trigger();
        QTRY_VERIFY(!editor()->isSaving()); // saves go on in the background
    }

    QCOMPARE(answered, answers.size());
    QCOMPARE(answerer.log.seen, QStringList(answers.size(), u"QFileDialog"_s));
    if (!offered.isEmpty())
        QCOMPARE(offers.value(0), offered);
    QCOMPARE(Form3->windowTitle(), QString(finalCaption).replace(u"<folder>"_s, dir));

    QStringList names;
    for (const QString &file : files)
        names << file.section(u'=', 0, 0);
    names.sort();
    QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), names);
    for (const QString &file : files) {
        const QByteArray written = readFile(dir + u'/' + file.section(u'=', 0, 0));
        if (!file.contains(u'=')) {
            QCOMPARE(written, openedText); // the opened file is left alone
            continue;
        }
        QVERIFY2(written.startsWith("{\\rtf1"), qPrintable(file));
        pelmora::RichEdit reader;
        reader.Lines().LoadFromFile(dir + u'/' + file.section(u'=', 0, 0));
        QCOMPARE(reader.toPlainText(), u"versão "_s + file.section(u'=', 1));
    }
}

void TestFileCommands::saveTxtNameStillWritesRtf()
{
    editor()->setPlainText(u"notas"_s);
    const QString target = folder->filePath(u"notas.txt"_s);
    ModalAnswerer answerer([&](QWidget *modal) { acceptFile(modal, target); });
    Form2->ui().Salvar1->trigger();
    QTRY_VERIFY(!editor()->isSaving());
    QVERIFY(readFile(target).startsWith("{\\rtf1"));
    QCOMPARE(Form3->windowTitle(), u"Documento de Texto 1"_s);
}

void TestFileCommands::saveAppendsDefaultExtension()
{
    editor()->setPlainText(u"sem extensão"_s);
    QStringList filters;
    ModalAnswerer answerer([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        filters = dialog->nameFilters();
        QCOMPARE(dialog->selectedNameFilter(), u"Arquivo do Pelmora 2010 (*.rtf)"_s);
        acceptFile(modal, folder->filePath(u"semext"_s));
    });
    Form2->ui().SalvarComo1->trigger();
    QTRY_VERIFY(!editor()->isSaving());
    QCOMPARE(filters, QStringList({u"Arquivo do Pelmora 2010 (*.rtf)"_s, u"Arquivo de Anotação (*.txt)"_s}));
    QVERIFY(readFile(folder->filePath(u"semext.RTF"_s)).startsWith("{\\rtf1"));
}

void TestFileCommands::openReplacesTextKeepsCaption()
{
    const QString path = folder->filePath(u"doc.rtf"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 {\\b negrito} normal\\par}");
    file.close();
    editor()->setPlainText(u"antes"_s);
    ModalAnswerer answerer([&](QWidget *modal) { acceptFile(modal, path); });
    QTest::keySequence(editor(), QKeySequence(u"Ctrl+A"_s));
    QTRY_COMPARE(editor()->toPlainText(), u"negrito normal"_s);
    QTextCursor probe(editor()->document());
    probe.setPosition(2);
    QVERIFY(probe.charFormat().fontWeight() > QFont::Normal);
    QCOMPARE(Form3->windowTitle(), u"Documento de Texto 1"_s);
}

void TestFileCommands::openFailureLeavesText()
{
    // /proc/self/mem exists and opens, but reading it from offset 0 fails.
    if (!QFile::exists(u"/proc/self/mem"_s))
        QSKIP("needs /proc");
    editor()->setPlainText(u"intacto"_s);
    ModalAnswerer answerer([&](QWidget *modal) {
        if (qobject_cast<QFileDialog *>(modal))
            acceptFile(modal, u"/proc/self/mem"_s);
        else
            reject(modal);
    });
    Form2->ui().Abrir1->trigger();
    QTRY_COMPARE(answerer.log.seen, QStringList({u"QFileDialog"_s, u"QMessageBox"_s}));
    QVERIFY(!answerer.log.text.isEmpty());
    QCOMPARE(editor()->toPlainText(), u"intacto"_s);
}

// Files given to the program each open in a window of their own, captioned
// with the path, in the order given, once read; one that fails shows the
// error box and gets none.
void TestFileCommands::filesGivenOpenInNewWindows()
{
    const QString rtf = folder->filePath(u"carta.rtf"_s);
    const QString text = folder->filePath(u"notas.txt"_s);
    const QString missing = folder->filePath(u"sumiu.rtf"_s);
    QFile rtfFile(rtf), textFile(text);
    QVERIFY(rtfFile.open(QIODevice::WriteOnly) && rtfFile.write("{\\rtf1 {\\b Prezado}\\par}") > 0);
    QVERIFY(textFile.open(QIODevice::WriteOnly) && textFile.write("linha um\r\nlinha dois") > 0);
    rtfFile.close();
    textFile.close();
    const qsizetype before = Form2->documentArea()->subWindowList().size();

    ModalAnswerer answerer(reject);
    Form2->openFiles({rtf, missing, text});
    QTRY_COMPARE(Form2->documentArea()->subWindowList().size(), before + 2);
    QCOMPARE(answerer.log.seen, QStringList{u"QMessageBox"_s});
    QVERIFY2(answerer.log.text.contains(missing), qPrintable(answerer.log.text));

    const QList<QMdiSubWindow *> windows = Form2->documentArea()->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(windows.size(), before + 2);
    auto *first = qobject_cast<TForm3 *>(windows[before]->widget());
    auto *second = qobject_cast<TForm3 *>(windows[before + 1]->widget());
    QVERIFY(first && second);
    QCOMPARE(first->caption(), rtf);
    QCOMPARE(windows[before]->windowTitle(), rtf);
    QCOMPARE(first->richEdit()->toPlainText(), u"Prezado"_s);
    QCOMPARE(first->richEdit()->document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    QCOMPARE(second->caption(), text);
    QCOMPARE(second->richEdit()->toPlainText(), u"linha um\nlinha dois"_s);
    QCOMPARE(Form2->activeDocument(), second);
    QCOMPARE(Form3, second);

    // They cascade from the first document, even in a frame too small to
    // hold the step (as it is before the window manager has maximized it).
    const int step = windows[0]->widget()->y();
    QCOMPARE(windows[0]->pos(), QPoint(0, 0));
    QCOMPARE(windows[before]->pos(), windows[before - 1]->pos() + QPoint(step, step));
    QVERIFY(windows[before + 1]->pos() != windows[before]->pos());
}

// A file that is no document (here an office file) is refused whether
// opened or given to the program: the error box names it, the text and
// the windows stay as they were, and the file is left alone.
void TestFileCommands::refusedFileLeavesTextAndFile_data()
{
    QTest::addColumn<bool>("given"); // to the program, else through Open
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("Open: an office file") << false << QByteArray("relatorio.docx");
    QTest::newRow("given: an office file") << true << QByteArray("relatorio.docx");
    QTest::newRow("given: an office file whose name is no text") << true << QByteArray("relat\xf3rio.docx");
}

void TestFileCommands::refusedFileLeavesTextAndFile()
{
#ifndef Q_OS_UNIX
    QSKIP("names by their bytes");
#else
    QFETCH(bool, given);
    QFETCH(QByteArray, name);
    const QByteArray path = QFile::encodeName(folder->path()) + '/' + name;
    QVERIFY(writeNative(path, ZipHead));
    editor()->setPlainText(u"intacto"_s);
    const qsizetype windows = Form2->documentArea()->subWindowList().size();
    ModalAnswerer answerer([&](QWidget *modal) {
        if (qobject_cast<QFileDialog *>(modal))
            acceptFile(modal, QFile::decodeName(path));
        else
            reject(modal);
    });
    if (given)
        Form2->openFiles({pelmora::FilePath::fromNative(path)});
    else
        Form2->ui().Abrir1->trigger();
    QTRY_VERIFY(answerer.log.seen.contains(u"QMessageBox"_s));
    QCOMPARE(answerer.log.seen.size(), given ? 1 : 2);
    const QString expected = u"Cannot open file \"%1\". não é um documento RTF nem de texto; parece ser um arquivo ZIP, "
                             "como .docx, .odt, .xlsx ou .epub."_s.arg(QFile::decodeName(path));
    QCOMPARE(answerer.log.text, expected);
    QTRY_VERIFY(!editor()->isLoading());
    QCOMPARE(editor()->toPlainText(), u"intacto"_s);
    QCOMPARE(Form2->documentArea()->subWindowList().size(), windows);
    QCOMPARE(readNative(path), ZipHead);
#endif
}

// A file given by a name that is no text opens captioned with the name as
// the system decodes it, and the toolbar's Save writes to that very file,
// making no other; once Save As has named another file, Save writes there.
void TestFileCommands::nameThatIsNoTextSavesToItself()
{
#ifndef Q_OS_UNIX
    QSKIP("names by their bytes");
#else
    const QByteArray dir = QFile::encodeName(folder->path());
    const QByteArray path = dir + "/lat\xe7.rtf";
    QVERIFY(writeNative(path, "{\\rtf1 antigo\\par}"));
    const qsizetype windows = Form2->documentArea()->subWindowList().size();
    ModalAnswerer answerer([&](QWidget *modal) {
        if (qobject_cast<QFileDialog *>(modal))
            acceptFile(modal, folder->filePath(u"outro.rtf"_s));
        else
            reject(modal);
    });
    Form2->openFiles({pelmora::FilePath::fromNative(path)});
    QTRY_COMPARE(Form2->documentArea()->subWindowList().size(), windows + 1);
    TForm3 *form = Form2->activeDocument();
    QCOMPARE(form->caption(), QFile::decodeName(path));
    QCOMPARE(form->richEdit()->toPlainText(), u"antigo"_s);

    form->richEdit()->setPlainText(u"novo"_s);
    Form2->findChild<QAction *>(u"ToolButton4"_s)->trigger();
    QTRY_VERIFY(!form->richEdit()->isSaving());
    QCOMPARE(answerer.log.seen, QStringList());
    QCOMPARE(namesIn(dir), QList<QByteArray>{"lat\xe7.rtf"});
    pelmora::RichEdit reader;
    reader.Lines().LoadFromFile(pelmora::FilePath::fromNative(path));
    QCOMPARE(reader.toPlainText(), u"novo"_s);

    form->richEdit()->setPlainText(u"terceiro"_s);
    Form2->findChild<QAction *>(u"ToolButton5"_s)->trigger();
    QTRY_VERIFY(!form->richEdit()->isSaving());
    QCOMPARE(answerer.log.seen, QStringList{u"QFileDialog"_s});
    QCOMPARE(form->caption(), folder->filePath(u"outro.rtf"_s));
    form->richEdit()->setPlainText(u"quarto"_s);
    Form2->findChild<QAction *>(u"ToolButton4"_s)->trigger();
    QTRY_VERIFY(!form->richEdit()->isSaving());
    QCOMPARE(answerer.log.seen, QStringList{u"QFileDialog"_s});
    QCOMPARE(namesIn(dir), (QList<QByteArray>{"lat\xe7.rtf", "outro.rtf"}));
    reader.Lines().LoadFromFile(folder->filePath(u"outro.rtf"_s));
    QCOMPARE(reader.toPlainText(), u"quarto"_s);
    reader.Lines().LoadFromFile(pelmora::FilePath::fromNative(path));
    QCOMPARE(reader.toPlainText(), u"novo"_s);
#endif
}

void TestFileCommands::saveIntoUncreatableFolderShowsError()
{
    // A folder that cannot hold the file even for root: one below a plain file.
    const QString blocker = folder->filePath(u"arquivo"_s);
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString target = blocker + u"/doc.rtf"_s;
    Form3->setCaption(target);
    ModalAnswerer answerer(reject);
    Form2->ui().ToolButton4->trigger();
    QCOMPARE(answerer.log.seen, QStringList{u"QMessageBox"_s});
    QVERIFY2(answerer.log.text.startsWith(u"Cannot create file \"%1\". "_s.arg(target)), qPrintable(answerer.log.text));
    QVERIFY(answerer.log.text.endsWith(u'.'));
}

void TestFileCommands::dialogsKeepLastFileName()
{
    const QString first = folder->filePath(u"primeiro.rtf"_s);
    {
        ModalAnswerer answerer([&](QWidget *modal) { acceptFile(modal, first); });
        Form2->ui().Salvar1->trigger();
    }
    QString offered;
    ModalAnswerer answerer([&](QWidget *modal) {
        offered = qobject_cast<QFileDialog *>(modal)->selectedFiles().value(0);
        reject(modal);
    });
    Form2->ui().Salvar1->trigger();
    QCOMPARE(offered, first);
}

void TestFileCommands::printToPdf()
{
    if (QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
        QSKIP("needs poppler-utils");
    QString text;
    for (int i = 0; i < 400; ++i)
        text += u"Linha %1 do documento impresso\n"_s.arg(i);
    editor()->setPlainText(text);
    Form3->setCaption(u"Contrato"_s);
    // Maximized, the document's name shows in the frame's title bar; the job
    // still takes the frame's own caption.
    Form2->activeDocument()->parentWidget()->showMaximized();
    QTRY_VERIFY(Form2->windowTitle().contains(u"Contrato"_s));
    const QString pdf = folder->filePath(u"saida.pdf"_s);
    ModalAnswerer answerer([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        QVERIFY(dialog);
        // The whole document is printed: there is no page range to choose.
        QVERIFY(!dialog->testOption(QAbstractPrintDialog::PrintPageRange));
        QVERIFY(!dialog->testOption(QAbstractPrintDialog::PrintSelection));
        QVERIFY(!dialog->testOption(QAbstractPrintDialog::PrintCurrentPage));
        // Print to a PDF file whatever printers the machine has: the PDF
        // entry is the list's last.
        auto *printers = dialog->findChild<QComboBox *>("printers"_L1);
        QVERIFY(printers);
        printers->setCurrentIndex(printers->count() - 1);
        auto *name = dialog->findChild<QLineEdit *>("filename"_L1);
        QVERIFY(name);
        QVERIFY(name->isEnabled());
        name->setText(pdf);
        dialog->accept();
    });
    Form2->ui().ToolButton19->trigger();
    QCOMPARE(answerer.log.seen, QStringList{u"QPrintDialog"_s});
    QTRY_VERIFY(!Form2->isPrinting()); // printed from the event loop

    const QString info = run(u"pdfinfo"_s, {pdf});
    QVERIFY2(info.contains(QRegularExpression(u"Title:\\s+Torvane Software Office Pelmora 2010 - Documento1\n"_s)),
             qPrintable(info));
    const QRegularExpressionMatch pages = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(info);
    QVERIFY(pages.hasMatch());
    QVERIFY(pages.captured(1).toInt() > 1);
    const QString printed = run(u"pdftotext"_s, {pdf, u"-"_s});
    QVERIFY(printed.contains(u"Linha 0 do documento impresso"_s));
    QVERIFY(printed.contains(u"Linha 399 do documento impresso"_s));
    // Inside the PDF printer's own small margins: the first word starts
    // within a few points of the page's left and top edges.
    const QString boxes = run(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, u"-"_s});
    const QRegularExpressionMatch word =
        QRegularExpression(u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\""_s).match(boxes);
    QVERIFY2(word.hasMatch(), qPrintable(boxes.left(400)));
    QVERIFY2(word.captured(1).toDouble() < 12.0, qPrintable(word.captured(0)));
    QVERIFY2(word.captured(2).toDouble() < 12.0, qPrintable(word.captured(0)));
}

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
