#pragma once

class QApplication;

// Identity, "Fusion", the style sheet, the window icon and the stored language, in that order,
// so all of it is in force before the first window is built.
void configureApplication(QApplication &app);
