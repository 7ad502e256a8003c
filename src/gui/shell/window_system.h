#pragma once
// The start of the window system. Without a display the toolkit would end the
// process with its own plugin message and an abort; the program says instead,
// in one line, what is missing and what to do, and ends with its own exit
// code.
#include <QProcessEnvironment>
#include <QString>

#include <memory>

class QApplication;

namespace corvala {

// The exit code of a start that found no display to open its window on.
inline constexpr int kExitNoDisplay = 3;

// Why no window can be shown, judged from the environment before the toolkit
// tries: the platform it would pick needs a display that no variable names.
// Empty when a display may be there (or the platform needs none, such as
// "offscreen").
QString missingDisplayReason(const QProcessEnvironment &env);

// The one line printed for a start without a display.
QString noDisplayMessage(const QString &reason);

// The application object. Without a display prints the line above on
// standard error: when no variable names one, nothing is tried and the result
// is null (the caller ends with kExitNoDisplay); when the toolkit cannot reach
// the one named, the process ends here with kExitNoDisplay, and the toolkit's
// own messages of that attempt are left out. Its messages of a start that
// succeeds are printed as usual.
std::unique_ptr<QApplication> createApplication(int &argc, char **argv);

} // namespace corvala
