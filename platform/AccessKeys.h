#pragma once

class QMenu;
class QMenuBar;

namespace pelmora {

// Gives every caption of each menu level an access key ('&' before one
// letter or digit), distinct within that level, recursing into submenus.
void assignAccessKeys(QMenuBar *menuBar);
void assignAccessKeys(QMenu *menu);

} // namespace pelmora
