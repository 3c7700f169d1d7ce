#pragma once

namespace pelmora {

// Creates the program's windows in their fixed order and sets Form1..Form5:
// the frame first (a document window can only live inside it), then the
// splash (whose timer starts now), the first document window, the chooser
// and the list dialog. Only the frame's first document is visible.
void createWindows();

// Makes Portuguese (Brazil) the default locale and loads Qt's own
// translations, so the standard dialogs and buttons speak Portuguese.
// Returns false when the translations are not installed.
bool installTranslations();

// Destroys them at the end of the program.
void destroyWindows();

} // namespace pelmora
