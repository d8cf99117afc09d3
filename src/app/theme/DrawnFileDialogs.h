#pragma once
// Qt Quick draws its own file dialog where the desktop offers none, and draws two parts of
// it against the palette: the chosen file's name in the highlighted-text colour (white)
// over a pale tint of the highlight, and the folder path over a fixed white bar, where a
// dark appearance writes it in light text.
class QQuickWindow;

namespace nimbra::app {

// Gives the open drawn file dialogs of the window a chosen file in the plain text colour
// and a path bar in the colour of fields. Call it each time such a dialog opens.
void mendDrawnFileDialogs(QQuickWindow& window);

// Whether a drawn file dialog is open in the window (where the desktop offers no chooser
// of its own, the dialog is drawn there).
bool drawnFileDialogShown(QQuickWindow& window);

}  // namespace nimbra::app
