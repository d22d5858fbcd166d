#pragma once
// Fitting windows to small screens.
class QWidget;

namespace velmor::ui {

// Height of a window of the given height on a screen of the given height: a screen of exactly
// 768 pixels takes the taskbar height off the window; a lower screen gives the screen height
// minus the taskbar height; a taller screen leaves the window alone.
int fitted_height(int screen_height, int window_height, int taskbar_height);

// Height of the desktop's panels: the screen's height less its available height; 0 without a
// screen.
int ObtieneAltoBarraTareas();

// Applies fitted_height to the window on its screen and centres it on the available area.
void AjustaForma(QWidget& window, int taskbar_height);

}  // namespace velmor::ui
