#pragma once

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;

// One reference per window class, set at start-up. Form3 is the most recently
// created document window.
extern TForm1 *Form1;
extern TForm2 *Form2;
extern TForm3 *Form3;
extern TForm4 *Form4;
extern TForm5 *Form5;

class QWidget;

// Places the window's client area in the middle of the primary screen.
void centerOnDesktop(QWidget *window);

// Shows a non-modal window, centred the first time (`placed` records it) and
// where the user left it later; a visible one is only brought to the front.
void showKeepingPlace(QWidget *window, bool &placed);
