// Printing the editor's document.
#include "richedit/RichEdit.h"

#include "richedit/PrintJob.h"

#include <stdexcept>

namespace pelmora {

void RichEdit::Print(const QString &title, QPrinter &printer)
{
    PrintJob job(*document(), title, printer);
    // The caller is blocked here until step() returns false.
    while (job.step()) {
    }
    // The loop ending does not by itself mean success; a non-empty error becomes an exception.
    if (!job.error().isEmpty())
        throw std::runtime_error(job.error().toStdString());
}

} // namespace pelmora
