// The About dialog: the program's name and version with the crab.
#pragma once

class QMessageBox;

namespace tidepool {

// A new non-modal dialog that deletes itself when closed. `scale` is the screen's device
// pixels per point, for a sharp crab.
QMessageBox* createAboutDialog(double scale);

} // namespace tidepool
