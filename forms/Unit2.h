#pragma once

#include "platform/Font.h"
#include "richedit/DocumentFile.h"

#include <QColor>
#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <optional>

namespace Ui { class TForm2; }
class QFileDialog;
class QPrintDialog;
class QPrinter;
class QMdiArea;
class QMenu;
class TForm3;
namespace pelmora { class DocumentLoad; class FontDialog; class PrintJob; class RichEdit; }

// The main window: a frame holding the document windows, with the main menu,
// the toolbars, the task pane and the status bar, and the commands that act
// on the active document window.
class TForm2 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    Ui::TForm2 &ui() { return *m_ui; }
    QMdiArea *documentArea() const;

    // Puts a document window into the frame and shows it; it becomes the
    // active one. The status bar shows the progress of its editor's loads
    // and saves.
    void addDocument(TForm3 *document);
    // The window the frame reports as active: the one the user last
    // activated, or the one most recently shown.
    TForm3 *activeDocument() const;
    // The editor of the active document window; throws when there is none.
    pelmora::RichEdit &activeEditor() const;

    // Files given to the program (command line, file manager): opened once
    // the frame is on the screen, each in a new document window captioned
    // with its path, in place of the chooser.
    void setStartupFiles(const QList<pelmora::FilePath> &paths) { m_startupFiles = paths; }
    // Opens each file as Open does into a new document window captioned
    // with its path, one after the other, each read in the background: a
    // window comes once its file is read, and a file that fails shows the
    // error box and gets no window.
    void openFiles(const QList<pelmora::FilePath> &paths);
    // Files another start of the program handed over (none: it was started
    // without files): opened as openFiles() does, and the frame comes to the
    // front. While the splash shows they join the files of this start.
    void takeFilesFromAnotherStart(const QList<pelmora::FilePath> &paths);

    // File and print
    void Abrir1Click();
    void AbrirComo1Click();
    void ToolButton2Click();
    void Salvar1Click();
    void SalvarComo1Click();
    void ToolButton4Click();
    void ToolButton5Click();
    void Imprimir1Click();
    void ToolButton19Click();
    // Prints the active document on `printer` (as the print dialog left it)
    // from the event loop: the window goes on answering, the status bar
    // shows the pages printed, and Escape or ending the program stops the
    // job. Nothing while a job runs.
    void printWith(QPrinter &printer);
    bool isPrinting() const { return m_printJob != nullptr; }

    // Edit, format, insert
    void Copiar1Click();
    void ToolButton9Click();
    void Recortar1Click();
    void ToolButton8Click();
    void Colar1Click();
    void ToolButton10Click();
    void ToolButton6Click();
    void amanho1Click();
    void Negrito1Click();
    void Italico1Click();
    void Sublinhado1Click();
    void Fonte3Click();
    void ToolButton15Click();
    void ToolButton16Click();
    void ToolButton17Click();
    void ToolButton11Click();
    void ToolButton12Click();
    void ToolButton13Click();
    void ToolButton14Click();
    void ToolButton18Click();
    void QuebraLinha1Click();
    void Sobre1Click();
    void Sair1Click();

    // New document and list
    void ToolButton1Click();
    void ArquivodeTextoPelmora1Click();
    void Label8Click();
    void Listas1Click();
    void FormShow();

    // The frame's caption: constant, and the title of every print job.
    QString caption() const { return m_caption; }

    // No menu of the bars: nothing could show a hidden bar again.
    QMenu *createPopupMenu() override { return nullptr; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectHandlers();
    void nameSeparators();
    void buildStatusBar();
    void loadBanner();
    void open();
    void openNextFile();
    void fileLoaded();
    void showLoadProgress(const QString &path, int percent);
    void showSaveProgress(const QString &path, int percent);
    void clearProgress();
    void save();
    void print();
    void printEnded();
    void showPrintProgress(int pages, int percent);
    QFileDialog *saveDialog();
    void toggleStyle(pelmora::FontStyle member);
    void chooseFont();
    void stepSize(int delta);

    std::unique_ptr<Ui::TForm2> m_ui;
    QString m_caption;
    std::optional<QPoint> m_lastPlace; // where the last document window opened
    void applyBandColours();
    void applyGlyphColours(bool dark, const QColor &band);

    bool m_shown = false;
    bool m_splashShowing = false;
    bool m_darkGlyphs = false; // whether the glyphs are drawn for a dark band
    QColor m_glyphBand;        // and for which
    QList<pelmora::FilePath> m_startupFiles;
    QList<pelmora::FilePath> m_filesToOpen;            // by openFiles(), after the one loading
    std::unique_ptr<pelmora::DocumentLoad> m_fileLoad; // the file openFiles() reads now
    QFileDialog *OpenDialog1 = nullptr;
    QFileDialog *SaveDialog1 = nullptr;
    pelmora::FontDialog *FontDialog1 = nullptr;
    QPrintDialog *PrintDialog1 = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<pelmora::PrintJob> m_printJob; // before the printer and the documents it uses
    QString m_printName;                           // the printed document's, for the status bar
};
