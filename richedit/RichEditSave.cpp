// The editor's saves in the background.
#include "richedit/RichEdit.h"

#include "platform/Guard.h"
#include "richedit/DocumentLoad.h"
#include "richedit/DocumentSave.h"

#include <QTextDocument>

#include <exception>
#include <utility>

namespace pelmora {

RichEdit::~RichEdit()
{
    // A running load stops with its worker. The program may end while a
    // file is saved: the file is completed, with nobody left to tell.
    m_save.reset();
    for (const FilePath &queued : std::exchange(m_queuedSaves, {})) {
        try {
            saveDocumentFile(*document(), queued);
        } catch (const std::exception &error) {
            qWarning("%s", error.what());
        }
    }
}

bool RichEdit::takesChanges() const
{
    return !m_load && !(m_save && m_save->readsDocument());
}

void RichEdit::settleReadOnly(bool tookChanges)
{
    const bool takes = takesChanges();
    if (tookChanges && !takes) {
        m_readOnlyBefore = isReadOnly();
        setReadOnly(true);
    } else if (!tookChanges && takes) {
        setReadOnly(m_readOnlyBefore);
    }
}

void RichEdit::saveInBackground(const FilePath &path)
{
    if (m_save)
        m_queuedSaves.push_back(path);
    else
        startSave(path);
}

void RichEdit::startSave(const FilePath &path)
{
    const bool tookChanges = takesChanges();
    m_save = std::make_unique<DocumentSave>(*document(), path); // throws before anything changes
    settleReadOnly(tookChanges);
    DocumentSave *save = m_save.get();
    connect(save, &DocumentSave::progressed, this,
            [this, shown = path.shown](int percent) { emit saveProgress(shown, percent); });
    connect(save, &DocumentSave::documentRead, this, [this] { settleReadOnly(false); });
    connect(save, &DocumentSave::finished, this, &RichEdit::saveFinished);
    // Nothing the user does changes the text being read; should a caller
    // change it all the same, what is read no longer holds.
    connect(document(), &QTextDocument::contentsChange, save, [this] { restartSave(); });
}

// The save starts again from the text as it is now.
void RichEdit::restartSave()
{
    if (!m_save || !m_save->readsDocument())
        return;
    qWarning("the document changed while it was being saved: saving it again");
    const FilePath path = m_save->path();
    m_save->abandon();
    // Called from the document's signal, to which the save is connected.
    m_save.release()->deleteLater();
    settleReadOnly(false);
    runGuarded([&] { startSave(path); });
    if (!m_save)
        emit saveEnded();
}

void RichEdit::saveFinished()
{
    // Called from the save's own signal: it goes once control is back in
    // the event loop.
    DocumentSave *save = m_save.release();
    const QString error = save->error();
    save->deleteLater();
    settleReadOnly(false);
    emit saveEnded();
    if (!error.isEmpty())
        showErrorBox(error);
    while (!m_save && !m_queuedSaves.empty()) {
        const FilePath next = m_queuedSaves.front();
        m_queuedSaves.erase(m_queuedSaves.begin());
        runGuarded([&] { startSave(next); });
    }
}

void RichEdit::finishSaving()
{
    while (m_save) {
        m_save->finish();
        saveFinished();
    }
}

} // namespace pelmora
